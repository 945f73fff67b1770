% Times ballgrow and ballwithin on the data that ballwithin_bench.py wrote, in
% this Octave session (the real host), and writes back the timings (build,
% search, both) and the pairs found, one value i * n + p each (0-based test
% point i and data column p). Usage, from ballwithin_bench.py:
%   octave-cli --eval "addpath(...); _ballwithin_ours('<folder>', d, n, nt, leaf, runs)"
function _ballwithin_ours (folder, d, n, nt, leaf, runs)
  X = _read_doubles (fullfile (folder, "train.bin"), d, n);
  T = _read_doubles (fullfile (folder, "test.bin"), d, nt);
  c = _read_doubles (fullfile (folder, "cut.bin"), 1, n);
  tc = _read_doubles (fullfile (folder, "testcut.bin"), 1, nt);
  build = zeros (1, runs); search = zeros (1, runs);
  for r = 1:runs + 1   % the first run warms up and is not counted
    s = tic;
    [order, pivots, radius, jumpindex, kids] = ballgrow (X, leaf);
    x = X(:, order);   % training points and their cutoffs in tree order
    co = c(order);
    b = toc (s) * 1e3;
    s = tic;
    P = ballwithin (x, T, co, tc, pivots, radius, jumpindex, kids);
    q = toc (s) * 1e3;
    if (r > 1)
      build(r - 1) = b; search(r - 1) = q;
    end
  end
  f = fopen (fullfile (folder, "ours.bin"), "w");
  fwrite (f, [build; search; build + search], "double");
  fwrite (f, sort ((P(1, :) - 1) * n + order(P(2, :)) - 1), "double");
  fclose (f);
end
