% No argument may take down the session: calls every listed plug-in in the
% real host with random argument lists and random result counts. Half the
% calls start from a call of the plug-in's own help tests that returned (its
% smallest ones, recorded through a stand-in of the same name that passes
% every call on to a copy of the plug-in) with one to three random changes:
% another class, sparse, complex, N-d, a row or column more or fewer, empty,
% or one value just out of range, also inside cells. The other half draw
% arguments from a pool (counts, classes, shapes, index-like values, NaN,
% Inf, cells, function handles, sparse, N-d arrays, structs). Each call must
% return or raise an error; a crash of the host fails the test through its
% exit code, and so does a plug-in that never returns normally or never
% refuses.
% Usage: octave-cli --no-gui --norc --quiet octave_robustness.m <repo> <plug-in folder>
1;

% The calls of the help tests of plug-in `name` that returned, as cells
% {arguments, nargout}, the smallest first.
function calls = recorded_calls (name, folder)
  global recorded
  recorded = {};
  dir = tempname ();
  mkdir (dir);
  copyfile (fullfile (folder, [name ".mex"]), fullfile (dir, [name "_recorded.mex"]));
  tests = regexp (fileread (fullfile (folder, [name ".m"])), '^%!.*$', "match", "lineanchors");
  fid = fopen (fullfile (dir, [name ".m"]), "w");
  fprintf (fid, "function varargout = %s (varargin)\n", name);
  fprintf (fid, "  global recorded\n");
  % As many results as the test asked for, none included: a plug-in that
  % returns nothing (historystore) refuses a call that asks for one.
  fprintf (fid, "  [varargout{1:nargout}] = %s_recorded (varargin{:});\n", name);
  fprintf (fid, "  recorded{end+1} = {varargin, nargout};\n");
  fprintf (fid, "end\n%s\n", strjoin (tests, "\n"));
  fclose (fid);
  addpath (dir);
  log = fopen ("/dev/null", "w");
  [~, ~] = test (name, "quiet", log);
  fclose (log);
  rmpath (dir);
  clear (name);
  confirm_recursive_rmdir (false, "local");
  rmdir (dir, "s");
  calls = recorded;
  sizes = cellfun (@(c) sum (cellfun (@numel, c{1})), calls);
  [~, order] = sort (sizes);
  calls = calls(order(1:min (8, end)));
end

% v with one random change; n is the column count of the call's first
% argument. A change the class of v does not allow leaves it as it was.
function v = changed (v, n)
  if (iscell (v) && ! isempty (v) && rand () < 0.5)
    k = randi (numel (v));
    v{k} = changed (v{k}, n);
    return;
  end
  numbers = [NaN, -1, 0, 0.5, n + 1, rows(v) + 1, numel(v) + 1, 1e300, Inf, -Inf];
  try
    switch (randi (17))
      case 1, v = single (v);
      case 2, v = int32 (v);
      case 3, v = int64 (v);
      case 4, v = uint8 (v);
      case 5, v = logical (v);
      case 6, v = char (v);
      case 7, v = {v};
      case 8, v = @sin;
      case 9, v = sparse (double (v));
      case 10, v = double (v) + 1i;
      case 11, v = cat (3, v, v);
      case 12, v = reshape (v, [rows(v), 1, columns(v)]);
      case 13, v = [v; v(end, :)];
      case 14, v = [v, v(:, end)];
      case 15, v = v(1:end-1, 1:end - (rand () < 0.5));
      case 16, v = v([]);
      otherwise, v(randi (numel (v))) = numbers(randi (numel (numbers)));
    end
  catch
  end
end

% Argument counts a plug-in does not refuse as such, found by asking it, so
% that most calls from the pool get past the count check.
function counts = accepted_counts (name)
  counts = [];
  for k = 0:8
    a = repmat ({1}, 1, k);
    try
      feval (name, a{:});
      counts(end+1) = k;
    catch err
      m = err.message;
      if (isempty (strfind (m, "input")) || (isempty (strfind (m, "required")) && isempty (strfind (m, "number"))))
        counts(end+1) = k;
      end
    end
  end
end

args = argv ();
addpath (args{2});
addpath (args{1});
names = {plugin_list().name};
pool = {[], 1, 2.5, NaN, Inf, -1, 0.5, 3, rand(3, 4), randi(4, 2, 3), randi(4, 1, 6), ...
        int16([1 2; 2 1]), int32(3), single([1 2]), {}, {1, [1 2], []}, {[1 2 3], [1 2 3], [1 2 3], 0}, ...
        @sin, sparse([1 0; 0 1]), "ab", true, 1+2i, zeros(0, 3), zeros(3, 0), ones(2, 2, 2), struct("a", 1)};
rand ("seed", 3);
warning ("off", "all");
failed = false;
for f = names
  name = f{1};
  seeds = recorded_calls (name, args{2});
  ok = accepted_counts (name);
  returned = 0; refused = 0;
  for it = 1:1000
    if (! isempty (seeds) && rand () < 0.5)
      c = seeds{randi(numel (seeds))};
      a = c{1};
      nout = c{2};
      for k = 1:randi (3)
        if (! isempty (a))
          i = randi (numel (a));
          a{i} = changed (a{i}, columns (a{1}));
        end
      end
    else
      k = randi (9) - 1;
      if (! isempty (ok) && rand () < 0.8)
        k = ok(randi (numel (ok)));
      end
      a = pool(randi (numel (pool), 1, k));
      nout = randi (6) - 1;
    end
    out = cell (1, nout);
    try
      [out{:}] = feval (name, a{:});
      returned++;
    catch
      refused++;
    end
  end
  printf ("%-20s %2d help-test calls, %4d calls returned, %4d refused\n", name, numel (seeds), returned, refused);
  if (returned == 0 || refused == 0)
    printf ("%s: a plug-in must both return normally and refuse in some calls\n", name);
    failed = true;
  end
end
exit (double (failed));
