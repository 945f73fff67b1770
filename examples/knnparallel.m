function knnparallel (n, nt, d, k, workers)
  % KNNPARALLEL  The same k-nearest-neighbour search split over worker processes.
  %   KNNPARALLEL () searches the 10 nearest of 20000 training points for
  %   20000 test points in 8 dimensions, once in this process and once with
  %   the test points cut into one chunk per worker, each chunk searched by
  %   PARCELLFUN of the parallel package in its own process, and stops with
  %   an error unless the two results are identical. KNNPARALLEL (N, NT, D,
  %   K, WORKERS) sets the sizes and the number of processes (default: the
  %   number of processors, at most 4).
  %
  %   The plug-ins keep no state between calls: a search depends only on its
  %   arguments, so any split of the test points over processes (or over
  %   machines, or over MATLAB's parfor) gives the same bits as one call.
  %   The tree is built once and passed to every worker.
  %
  %   See also: BALLNEAR, BALLNEARPAR, KNNBALLTREE.
  if (nargin < 5)
    workers = min (4, nproc ());
  end
  if (nargin < 4)
    n = 20000; nt = 20000; d = 8; k = 10;
  end
  pkg load parallel
  state = randn ("state");
  randn ("state", 3);
  X = randn (d, n);
  Q = randn (d, nt);
  randn ("state", state);

  [order, pivots, radius, jumpindex, kids] = ballgrow (X, 15);
  Xt = X(:, order);
  search = @(q) ballnear (Xt, q, k, pivots, radius, jumpindex, kids);

  t0 = tic ();
  I1 = search (Q);
  t_one = toc (t0);

  % One chunk of test points per worker.
  edges = round (linspace (0, nt, workers + 1));
  chunks = arrayfun (@(w) Q(:, edges(w)+1:edges(w+1)), 1:workers, "UniformOutput", false);
  t0 = tic ();
  parts = parcellfun (workers, search, chunks, "UniformOutput", false, "VerboseLevel", 0);
  t_par = toc (t0);
  Ip = [parts{:}];

  printf ("%d nearest of %d points in %d dimensions, for %d test points:\n", k, n, d, nt);
  printf ("  one call          %8.3f s\n", t_one);
  printf ("  %d worker processes %6.3f s (starting the processes included)\n", workers, t_par);
  printf ("  identical results: %s\n", {"no", "yes"}{isequal (I1, Ip) + 1});
  if (! isequal (I1, Ip))
    error ("knnparallel: the split search differs from one call");
  end
end
