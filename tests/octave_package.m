% Installs the Octave package into a temporary prefix and runs every
% plug-in's %! tests and demos from the installed copy; checks the INDEX
% families, and that the demo learner and the examples come with the
% package, on the path while it is loaded, with the data they read.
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
addpath (fileparts (mfilename ("fullpath")));   % demos_run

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
  failed += (nmax == 0 || n != nmax || ! demos_run (name));
end
printf ("%d plug-ins from the installed package, %d failed\n", numel (names), failed);

% Every plug-in under one family of the INDEX, the demo and examples under theirs.
desc = pkg ("describe", "-verbose", "metrickernels"){1};
families = cellfun (@(c) c.category, desc.provides, "UniformOutput", false);
listed = cellfun (@(c) c.functions, desc.provides, "UniformOutput", false);
listed = [listed{:}];
printf ("INDEX: %s\n", strjoin (families, "; "));
if (numel (families) != 6 || ! all (ismember (names, listed)) || numel (listed) != numel (unique (listed)))
  printf ("INDEX: every plug-in once, in four families, then the metric learner and the demo and examples\n");
  failed++;
end

% The metric learner, the demo and the examples: on the path from the
% installed copy, finding their data there; off the path once the package
% is unloaded.
extras = {"metriclearn", "metricclassify", "looknn", "metricdemo", "knnballtree", "boostedtrees", "knnparallel", "knncluster"};
for i = 1:numel (extras)
  if (! strncmp (which (extras{i}), work, numel (work)) || ! ismember (extras{i}, listed))
    printf ("%s: not installed with the package, or not in its INDEX (found: %s)\n", extras{i}, which (extras{i}));
    failed++;
  end
end
if (exist (fullfile (fileparts (which ("metricdemo")), "..", "data", "wine.csv"), "file") != 2)
  printf ("metricdemo: the wine data is not installed beside it\n");
  failed++;
end
r = boostedtrees (2, 2, 0.1);              % reads the installed diabetes data
[L, ~, r] = metriclearn (randn (3, 60) + [1; 0; 0] * repmat (1:2, 1, 30), repmat (1:2, 1, 30), "verbose", false);
if (! isequal (size (L), [3 3]) || ! isfield (r, "returned"))   % (its private functions installed with it)
  printf ("metriclearn: the installed learner does not learn\n");
  failed++;
end
pkg ("unload", "metrickernels");
if (! isempty (which ("knnballtree")))
  printf ("knnballtree: still on the path after pkg unload\n");
  failed++;
end
exit (double (failed > 0));
