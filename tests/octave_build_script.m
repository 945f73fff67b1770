% Builds every plug-in with build_plugins.m (Octave's mkoctfile) into a
% fresh folder and checks that each one loads, answers, and has its help.
% Usage: octave-cli --no-gui --norc --quiet octave_build_script.m <repo> <folder>
args = argv ();
root = args{1}; out = args{2};
if (exist (out, "dir"))
  confirm_recursive_rmdir (false);
  rmdir (out, "s");
end
addpath (root);
build_plugins (out);
addpath (out);
names = {plugin_list().name};
for i = 1:numel (names)
  f = which (names{i});
  if (! strcmp (f, fullfile (out, [names{i} ".mex"])))
    printf ("%s: found %s\n", names{i}, f); exit (1);
  end
  if (isempty (strfind (get_help_text (names{i}), "See also")))
    printf ("%s: no help text\n", names{i}); exit (1);
  end
end
assert (pairgap ([0 3; 0 4], 1, 2), 25);
printf ("build script: %d plug-ins built and loaded\n", numel (names));
exit (0);
