function post_install (desc)
  % pkg install copies the help files (inst/) and the compiled plug-ins
  % (src/*.mex) to two different folders; `help name` and `test name` find a
  % plug-in's help only when its .m file lies beside its .mex, so each help
  % file with a plug-in is moved into the plug-in folder.
  arch = [__octave_config_info__("canonical_host_type") "-" __octave_config_info__("api_version")];
  archdir = fullfile (desc.archprefix, arch);
  mex = dir (fullfile (archdir, "*.mex"));
  if (isempty (mex))
    error ("post_install: no plug-in was built into %s", archdir);
  end
  for f = {mex.name}
    [~, name] = fileparts (f{1});
    help = fullfile (desc.dir, [name ".m"]);
    if (! exist (help, "file"))
      error ("post_install: %s has no help file", name);
    end
    [ok, msg] = movefile (help, archdir);
    if (! ok)
      error ("post_install: moving %s: %s", help, msg);
    end
  end
end
