% Installs the Octave package into a temporary prefix and runs every
% plug-in's %! tests from the installed copy.
% Usage: octave-cli --no-gui --norc --quiet octave_package.m <package.tar.gz> <work folder>
% Nothing outside the work folder changes: the prefix and the list of
% installed packages both lie in it. The exit code tells the outcome.
args = argv ();
tarball = args{1};
work = args{2};
if (exist (work, "dir"))
  confirm_recursive_rmdir (false);
  rmdir (work, "s");
end
mkdir (work);
pkg ("prefix", fullfile (work, "prefix"), fullfile (work, "prefix"));
pkg ("local_list", fullfile (work, "packages"));
pkg ("install", "-local", tarball);
pkg ("load", "metrickernels");

names = {};
for l = strsplit (fileread (fullfile (fileparts (mfilename ("fullpath")), "..", "plugins", "list.txt")), "\n")
  w = regexp (l{1}, '^[a-z]\w*', "match", "once");
  if (! isempty (w))
    names{end+1} = w;
  end
end

failed = 0;
for i = 1:numel (names)
  name = names{i};
  [dir, ~, ext] = fileparts (which (name));
  help_file = fullfile (dir, [name ".m"]);
  % The installed plug-in, with its help file beside it.
  if (! strcmp (ext, ".mex") || strncmp (dir, work, numel (work)) == 0 || ! exist (help_file, "file"))
    printf ("%s: not installed as a plug-in with its help beside it (found: %s)\n", name, which (name));
    failed++;
    continue;
  end
  if (isempty (strfind (help (name), upper (name))))
    printf ("%s: help text not found\n", name);
    failed++;
  end
  [n, nmax] = test (name, "quiet", stdout);
  printf ("%s: %d passed, %d failed\n", name, n, nmax - n);
  failed += (nmax == 0 || n != nmax);
end
printf ("%d plug-ins from the installed package, %d failed\n", numel (names), failed);
exit (double (failed > 0));
