% The query of ballnearpar, shared among threads, against the query of
% ballnear on one thread, on the same tree: n = 50,000 training points from a
% mixture of 20 Gaussians (unit spread, centres drawn with spread 4), leaf
% size 15, k = 10, at d = 3 (10,000 test points), d = 16 (2,000) and d = 64
% (500), the sizes and kind of data of balltree_bench.py. The team has
% OMP_NUM_THREADS threads, else one per processor, never more
% threads than test points; both must return the same bits. Only the query
% is timed: the build is the same serial ballgrow for both. Beside each row,
% the machine's own scaling at that moment with the same team
% (bench/_machine_scaling.m), on a loop as long as ballnear's query: what an
% independent loop of that size gains.
rand ("seed", 11); randn ("seed", 11);
n = 5e4; k = 10; leaf = 15;
threads = getenv ("OMP_NUM_THREADS");
if (isempty (threads))
  threads = sprintf ("%d", nproc ());
end
for c = [3 10000; 16 2000; 64 500]'
  d = c(1); nt = c(2);
  centres = 4 * randn (d, 20);
  X = centres(:, randi (20, 1, n)) + randn (d, n);
  T = centres(:, randi (20, 1, nt)) + randn (d, nt);
  [order, pivots, radius, jumpindex, kids] = ballgrow (X, leaf);
  x = X(:, order);

  [I, D] = ballnear (x, T, k, pivots, radius, jumpindex, kids);
  [Ip, Dp] = ballnearpar (x, T, k, pivots, radius, jumpindex, kids);
  assert (isequal (I, Ip) && isequal (D, Dp), "ballnearpar and ballnear disagree");

  near = median_ms (@() ballnear (x, T, k, pivots, radius, jumpindex, kids), 9);
  par = median_ms (@() ballnearpar (x, T, k, pivots, radius, jumpindex, kids), 9);
  w = sprintf ("ballnearpar query d=%d n=%.0e nt=%d k=%d, %s threads", d, n, nt, k, threads);
  benchrow (w, par, "ballnear query (one thread)", near);
  _machine_scaling (sprintf ("ballnearpar d=%d", d), near, nt);
end
