% BALLNEAR  The k nearest training points of every test point, from a ball tree.
%   [I, D] = BALLNEAR(X, TESTX, K, PIVOTS, RADIUS, JUMPINDEX, KIDS) returns,
%   for every column of the D-by-NT matrix TESTX, the K columns of the
%   D-by-N training matrix X nearest to it in Euclidean distance, using the
%   tree that BALLGROW built over the same points:
%
%     [order, pivots, radius, jumpindex, kids] = ballgrow (data, 15);
%     x = data(:, order);                      % tree order: required
%     [I, D] = ballnear (x, testx, 10, pivots, radius, jumpindex, kids);
%     neighbours = order(I);                   % columns of data
%
%   I   K-by-NT double: column J holds the tree positions (columns of X) of
%       the K training points nearest to test point J, nearest in row 1.
%   D   K-by-NT double: their distances, ascending down the column.
%
%   The tree is walked depth first, nearer child first, and a node is
%   passed over when its distance bound lies strictly beyond the K-th
%   distance found so far. Ties: of two children whose centres are equally
%   far from the test point the second is searched first; a point exactly
%   as far as the current K-th candidate does not displace it, so the
%   earlier-found point stays; the order of equal distances among the
%   results follows from the heap. A training point with a NaN coordinate
%   is never returned.
%
%   The caller must ensure that X is the training matrix in tree order,
%   data(:, order); with the original column order the neighbours are wrong
%   and nothing says so.
%
%   K is the first element of the third argument, truncated toward zero.
%   Outcomes chosen here:
%     K <= 0                I and D are 0-by-NT.
%     fewer than K found    with U candidates (K larger than N, or NaN
%                           points), rows 1 to K-U+1 all hold the nearest
%                           and rows K-U+2 to K the 2nd to U-th nearest.
%     no candidate at all   (only NaN points, or a tree over no points):
%                           every row holds position 0 and distance Inf.
%     three results asked   the third is an empty 0-by-0 matrix.
%   NT = 0 gives K-by-0 results. With one result requested, only I is
%   returned. BALLNEAR runs on the calling thread; BALLNEARPAR shares the
%   test points among threads.
%
%   Refused, with these messages:
%     wrong argument count    "Not the right number of inputs. ..."
%     more than 3 results     "Too many output arguments."
%     X not a full double     "Input array must be of type double." /
%                             "Sparse arrays are not supported."
%     TESTX, K or a tree field of another class, or K empty
%                             "testx, k and the tree fields must be of type double."
%     K NaN, or its whole part outside the 32-bit range (Inf, -Inf)
%                             "k must be a number whose whole part fits a 32-bit
%                              integer (not NaN or infinite)."
%     TESTX rows ~= X rows    "testx must have as many rows as x."
%     PIVOTS not D-by-M, RADIUS without M elements, JUMPINDEX or KIDS not
%     2-by-M (M = columns of PIVOTS)
%                             "The tree fields must fit x: ..."
%     a JUMPINDEX entry naming no column of X
%                             "The tree jumpindex must name columns of x: ..."
%     a child number of an internal node (first KIDS entry 1 or more) not
%     above its node's, above M, or naming a node that another entry names
%                             "The tree kids must name later nodes: ..."
%     runs (JUMPINDEX columns) that do not split as BALLGROW splits them:
%     the root's run other than 1 to N, a run with no position, or a node's
%     run not cut between its children, first child first
%                             "The tree jumpindex must split every node's run ..."
%     no memory for the search  "Out of Memory!"
%   Complex arrays are accepted; their real part is read.
%
%   See also: BALLGROW, BALLNEARPAR.

%!shared data, order, pivots, radius, jumpindex, kids, x
%! data = [0 10 3 7 1; 0 0 0 0 0];
%! [order, pivots, radius, jumpindex, kids] = ballgrow (data, 1);
%! x = data(:, order);
%!test
%! [I, D] = ballnear (x, [2.2; 0], 3, pivots, radius, jumpindex, kids);
%! assert (data(1, order(I)), [3 1 0]);
%! assert (D, [0.8; 1.2; 2.2], 1e-12);
%!test
%! [I, D] = ballnear (x, [9.5 0; 0 0], 7, pivots, radius, jumpindex, kids);
%! assert (D(:, 1), [0.5; 0.5; 0.5; 2.5; 6.5; 8.5; 9.5]);
%! assert (D(:, 2), [0; 0; 0; 1; 3; 7; 10]);
%!assert (size (ballnear (x, zeros (2, 0), 3, pivots, radius, jumpindex, kids)), [3 0])
%!assert (size (ballnear (x, zeros (2, 4), 0, pivots, radius, jumpindex, kids)), [0 4])
%!assert (size (ballnear (x, zeros (2, 4), 2.9, pivots, radius, jumpindex, kids)), [2 4])
%!test
%! X = randn (4, 3000); T = randn (4, 200);
%! [o, p, r, j, k] = ballgrow (X, 15);
%! [I, D] = ballnear (X(:, o), T, 8, p, r, j, k);
%! [s, idx] = sort (sqrt (sumsq (permute (X, [2 3 1]) - permute (T, [3 2 1]), 3)), 1);
%! assert (o(I), idx(1:8, :));
%! assert (D, s(1:8, :), 1e-12);
%!test
%! [o, p, r, j, k] = ballgrow ([NaN NaN], 1);
%! [I, D] = ballnear ([NaN NaN], 0, 2, p, r, j, k);
%! assert (I, [0; 0]); assert (D, [Inf; Inf]);
%!error <Not the right number of inputs.> ballnear (1, 2, 3)
%!error <Too many output arguments.> [a, b, c, d] = ballnear (x, [0; 0], 1, pivots, radius, jumpindex, kids)
%!error <Input array must be of type double.> ballnear (single (x), [0; 0], 1, pivots, radius, jumpindex, kids)
%!error <testx, k and the tree fields must be of type double.> ballnear (x, int32 ([0; 0]), 1, pivots, radius, jumpindex, kids)
%!error <testx, k and the tree fields must be of type double.> ballnear (x, [0; 0], {1}, pivots, radius, jumpindex, kids)
%!error <k must be a number whose whole part fits a 32-bit integer> ballnear (x, [0; 0], NaN, pivots, radius, jumpindex, kids)
%!error <testx must have as many rows as x.> ballnear (x, [0; 0; 0], 1, pivots, radius, jumpindex, kids)
%!error <The tree fields must fit x> ballnear (x, [0; 0], 1, pivots, radius(1:end-1), jumpindex, kids)
%!error <The tree jumpindex must name columns of x> ballnear (x, [0; 0], 1, pivots, radius, jumpindex + 5, kids)
%!error <The tree kids must name later nodes> ballnear (x, [0; 0], 1, pivots, radius, jumpindex, [1; 1] + 0 * kids)
%!error <The tree jumpindex must split every node's run> ballnear (x, [0; 0], 1, pivots, radius, [1; 5] + 0 * jumpindex, kids)

%!demo
%! % The 5 nearest of 2000 random points in 3-D to each of two test points,
%! % from a ball tree, against sorting every distance to the first one.
%! X = rand (3, 2000);
%! Q = rand (3, 2);
%! [order, pivots, radius, jumpindex, kids] = ballgrow (X, 15);
%! [I, D] = ballnear (X(:, order), Q, 5, pivots, radius, jumpindex, kids);
%! neighbours = order(I)   % columns of X, nearest first
%! D                       % their distances
%! [d, j] = sort (sqrt (sumsq (X - Q(:, 1), 1)));
%! first_by_sorting = j(1:5)'
%! distances_by_sorting = d(1:5)'
