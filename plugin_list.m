function plugins = plugin_list ()
  % PLUGIN_LIST  The plug-ins named in plugins/list.txt, with their sources.
  %   P = PLUGIN_LIST () returns a struct array with fields NAME, THREADED
  %   (true for a line marked threads) and SOURCES (full paths: the plug-in's
  %   own source first, then its kernel sources). Used by BUILD_PLUGINS and
  %   by the Octave tests.
  root = fileparts (mfilename ("fullpath"));
  plugins = struct ("name", {}, "threaded", {}, "sources", {});
  lines = strsplit (fileread (fullfile (root, "plugins", "list.txt")), "\n");
  for i = 1:numel (lines)
    words = strsplit (strtrim (lines{i}));
    if (isempty (words{1}) || words{1}(1) == "#")
      continue;
    end
    name = words{1};
    sources = words(2:end);
    threaded = any (strcmp (sources, "threads"));
    % Words key=value (writes=3,4) are for the test host, not sources.
    sources(strcmp (sources, "threads") | ! cellfun (@isempty, strfind (sources, "="))) = [];
    sources = [{fullfile(root, "plugins", [name ".cpp"])}, ...
               cellfun(@(s) fullfile (root, s), sources, "UniformOutput", false)];
    plugins(end+1) = struct ("name", name, "threaded", threaded, "sources", {sources});
  end
end
