% ballnearpar against ballnear on one tree over 1,000,000 training points in
% 3 dimensions (Gaussian, leaf size 15), 1,000 test points, k = 10. Both run
% the same search on the calling thread and must return the same bits;
% ballnearpar makes and releases a node stack and a candidate heap for
% every test point, ballnear one of each for all, so the row shows what that
% per-point storage costs: the stack holds as many entries as the tree is
% deep (printed below), not one per node.
rand ("seed", 11); randn ("seed", 11);
d = 3; n = 1e6; nt = 1000; k = 10; leaf = 15;
X = randn (d, n);
T = randn (d, nt);
[order, pivots, radius, jumpindex, kids] = ballgrow (X, leaf);
x = X(:, order);
depth = zeros (1, columns (kids));   % children come after their parents
for e = find (kids(1, :) > 0)
  depth(kids(:, e)) = depth(e) + 1;
end

[I, D] = ballnear (x, T, k, pivots, radius, jumpindex, kids);
[Ip, Dp] = ballnearpar (x, T, k, pivots, radius, jumpindex, kids);
assert (isequal (I, Ip) && isequal (D, Dp), "ballnearpar and ballnear disagree");

near = median_ms (@() ballnear (x, T, k, pivots, radius, jumpindex, kids), 9);
par = median_ms (@() ballnearpar (x, T, k, pivots, radius, jumpindex, kids), 9);

w = sprintf ("ballnearpar d=%d n=%.0e nt=%d k=%d leaf=%d (%d nodes)", d, n, nt, k, leaf, columns (pivots));
benchrow (w, par, "ballnear (one stack and heap for all)", near);
printf ("ballnearpar takes %.2fx the time of ballnear, same results; the tree is %d splits deep\n", par / near, max (depth));
