% Runs the %! tests and demos of one plug-in's help file against the built plug-ins.
% Usage: octave-cli --no-gui --norc --quiet octave_run.m <plug-in folder> <name>
% The exit code tells the outcome (octave-cli 7.3 prints a spurious line on
% every exit, so its output is not the verdict).
args = argv ();
addpath (args{1});
name = args{2};
if (! strcmp (fileparts (which (name)), args{1}))
  printf ("%s: not found in %s (found: %s)\n", name, args{1}, which (name));
  exit (1);
end
[n, nmax] = test (name, "quiet", stdout);
printf ("%s: %d passed, %d failed\n", name, n, nmax - n);
addpath (fileparts (mfilename ("fullpath")));
exit (double (nmax == 0 || n != nmax || ! demos_run (name)));
