function build_plugins (outdir)
  % BUILD_PLUGINS  Compile every plug-in with this host's mex command.
  %   BUILD_PLUGINS () builds into build/mex below this file's folder;
  %   BUILD_PLUGINS (OUTDIR) builds into OUTDIR. Each plug-in's help file
  %   is copied beside it, so that after ADDPATH (OUTDIR) both `help name`
  %   and the function work. Runs in GNU Octave (mkoctfile --mex) and in
  %   MATLAB (mex); the first failure stops the build with an error.
  %   The plug-ins and their sources are listed in plugins/list.txt (read
  %   by PLUGIN_LIST, which must lie beside this file).
  root = fileparts (mfilename ("fullpath"));
  if (nargin < 1)
    outdir = fullfile (root, "build", "mex");
  end
  if (! exist (outdir, "dir"))
    mkdir (outdir);
  end
  is_octave = exist ("OCTAVE_VERSION", "builtin") > 0;
  incs = cellfun (@(d) ["-I" fullfile(root, d)], ...
                  {"gateway", "kernels", "balltree", "layers", "objectives", "plugins"}, ...
                  "UniformOutput", false);
  % The flags that fix the arithmetic (products never fused into
  % multiply-adds: results are fixed to the bit) come from plugins/flags.txt.
  cxxflags = ["-O3 -std=c++17 " arith_flags(root)];
  ldflags = "";
  if (isunix () && ! ismac ())
    ldflags = ["-Wl,--version-script=" fullfile(root, "gateway", "exports.map")];
  end

  for p = plugin_list ()
    name = p.name;
    threaded = p.threaded;
    sources = p.sources;
    % A threaded plug-in runs its loops on the team of gateway/team.h.
    team = "";
    if (threaded)
      team = " -pthread -DGW_TEAM";
    end
    printf ("building %s\n", name);
    if (is_octave)
      setenv ("CXXFLAGS", [cxxflags team]);
      setenv ("LDFLAGS", strtrim ([ldflags team]));
      [out, status] = mkoctfile ("--mex", incs{:}, sources{:}, "-o", fullfile (outdir, [name ".mex"]));
      if (status != 0)
        error ("build_plugins: building %s failed:\n%s", name, out);
      end
    else
      % MATLAB: the separate-complex API, in which mxGetPr reads the real part.
      mex ("-R2017b", ["CXXFLAGS=$CXXFLAGS " cxxflags team], ["LDFLAGS=$LDFLAGS " ldflags team], ...
           incs{:}, sources{:}, "-outdir", outdir, "-output", name);
    end
    copyfile (fullfile (root, "plugins", [name ".m"]), outdir);
  end
end

function flags = arith_flags (root)
  % The one line of flags in plugins/flags.txt that is not a comment.
  lines = strtrim (strsplit (fileread (fullfile (root, "plugins", "flags.txt")), "\n"));
  lines = lines(! cellfun ("isempty", lines));
  lines = lines(cellfun (@(l) l(1) != "#", lines));
  if (numel (lines) != 1)
    error ("build_plugins: plugins/flags.txt must hold one line of flags");
  end
  flags = lines{1};
end
