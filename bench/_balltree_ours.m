% Times ballgrow and ballnear (or, threaded, ballgrowpar and ballnearpar on
% their teams: OMP_NUM_THREADS threads, else one per processor) on the data that balltree_bench.py wrote, in this
% Octave session (the real host), and writes back every timing (build,
% query, both) and the neighbours found (data columns, k x nt); threaded, then
% also the machine's scaling at that moment (bench/_machine_scaling.m: speed-up,
% team, one-thread ms, team ms). Usage, from balltree_bench.py:
%   octave-cli --eval "addpath(...); _balltree_ours('<folder>', d, n, nt, k, leaf, runs, threaded)"
function _balltree_ours (folder, d, n, nt, k, leaf, runs, threaded)
  X = _read_doubles (fullfile (folder, "train.bin"), d, n);
  T = _read_doubles (fullfile (folder, "test.bin"), d, nt);
  grow = @ballgrow; near = @ballnear;
  if (threaded)
    grow = @ballgrowpar; near = @ballnearpar;
  end
  % Octave's BLAS makes its threads at the session's start and they spin
  % on for about a tenth of a second after its last call: a team that
  % starts meanwhile takes its fair share of a busy machine (ten threads of
  % fifteen here) and shares the processors with the spinners (the
  % threaded search at d = 3 took 4 to 12 ms for its 2.6). The runs begin
  % once they are at rest, as in a session's training loop.
  pause (0.3);
  build = zeros (1, runs); query = zeros (1, runs);
  for r = 1:runs + 1   % the first run warms up and is not counted
    s = tic;
    [order, pivots, radius, jumpindex, kids] = grow (X, leaf);
    x = X(:, order);   % the searchers read the training points in tree order
    b = toc (s) * 1e3;
    s = tic;
    I = near (x, T, k, pivots, radius, jumpindex, kids);
    q = toc (s) * 1e3;
    if (r > 1)
      build(r - 1) = b; query(r - 1) = q;
    end
  end
  f = fopen (fullfile (folder, "ours.bin"), "w");
  fwrite (f, [build; query; build + query], "double");
  fwrite (f, order(I) - 1, "double");   % 0-based data columns, column per test point
  if (threaded)
    scaling = zeros (1, 4);
    % The loop sized to the one-thread build and query of this case.
    s = tic;
    [order, pivots, radius, jumpindex, kids] = ballgrow (X, leaf);
    ballnear (X(:, order), T, k, pivots, radius, jumpindex, kids);
    one = toc (s) * 1e3;
    [scaling(1), scaling(2), scaling(3), scaling(4)] = _machine_scaling ("", one, nt);
    fwrite (f, scaling, "double");
  end
  fclose (f);
end
