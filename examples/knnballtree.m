function knnballtree (n, nt, d, k)
  % KNNBALLTREE  k-nearest-neighbour search with a ball tree against brute force.
  %   KNNBALLTREE () searches the 10 nearest of 20000 training points for
  %   1000 test points in 8 dimensions (clustered data, fixed seed), once
  %   with a ball tree (BALLGROW, then BALLNEAR) and once by brute force
  %   (every distance, then a sort per test point), prints the time of each
  %   and stops with an error unless both find the same neighbours at the
  %   same distances. KNNBALLTREE (N, NT, D, K) sets the sizes.
  %
  %   See also: BALLGROW, BALLNEAR, KNNPARALLEL.
  if (nargin < 4)
    n = 20000; nt = 1000; d = 8; k = 10;
  end
  [X, Q] = clustered (n, nt, d);

  t0 = tic ();
  [order, pivots, radius, jumpindex, kids] = ballgrow (X, 15);
  t_grow = toc (t0);
  t0 = tic ();
  [I, D] = ballnear (X(:, order), Q, k, pivots, radius, jumpindex, kids);
  I = order(I);                            % tree positions to columns of X
  t_tree = toc (t0);

  t0 = tic ();
  Ib = zeros (k, nt);
  Db = zeros (k, nt);
  block = max (1, floor (2e7 / n));        % test points per block of distances
  for s = 1:block:nt
    j = s:min (nt, s + block - 1);
    D2 = sumsq (X, 1)' + sumsq (Q(:, j), 1) - 2 * (X' * Q(:, j));
    [D2, idx] = sort (D2, 1);
    Ib(:, j) = idx(1:k, :);
    Db(:, j) = sqrt (max (D2(1:k, :), 0));
  end
  t_brute = toc (t0);

  printf ("%d nearest of %d points in %d dimensions, for %d test points:\n", k, n, d, nt);
  printf ("  ball tree    %8.3f s  (build %.3f s, search %.3f s)\n", t_grow + t_tree, t_grow, t_tree);
  printf ("  brute force  %8.3f s\n", t_brute);
  % The brute-force distances come from an expanded square, which loses
  % digits; the neighbours themselves must be the same.
  same_points = isequal (sort (I, 1), sort (Ib, 1));
  gap = max (abs (D(:) - Db(:)) ./ max (1, Db(:)));
  printf ("  same neighbours: %s; largest distance difference %.1e\n", yesno (same_points), gap);
  if (! same_points || gap > 1e-6)
    error ("knnballtree: the ball tree and brute force disagree");
  end
end

function [X, Q] = clustered (n, nt, d)
  % Points around 20 centres, training and test drawn alike.
  state = randn ("state");
  randn ("state", 7);
  centres = 10 * randn (d, 20);
  X = centres(:, mod (0:n-1, 20) + 1) + randn (d, n);
  Q = centres(:, mod (0:nt-1, 20) + 1) + randn (d, nt);
  randn ("state", state);
end

function s = yesno (b)
  s = {"no", "yes"}{b + 1};
end
