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
%     X not double            "Input array must be of type double."
%   then with messages that name the argument, by position and name, and
%   say what it is (class and size) or what it holds and where:
%     X sparse, TESTX or a tree field not a full double array
%                             "argument 2 (testx) is int32 2x1; it must be a
%                              full (not sparse) double array."
%     a size of 2^31 or more  "argument 1 (x) is double 2147483648x0; its
%                              rows and its columns ... must each number
%                              below 2^31."
%     K not a full double, or empty
%                             "argument 3 (k) is cell 1x1; it must be a double
%                              number."
%     K NaN, or its whole part outside the 32-bit range (Inf, -Inf)
%                             "argument 3 (k) is NaN; it must be a number whose
%                              whole part fits a 32-bit integer (not NaN or
%                              infinite)."
%     TESTX rows ~= X rows    "argument 2 (testx) is double 3x1; it must have
%                              as many rows as argument 1 (x): 2."
%     PIVOTS rows ~= X rows, RADIUS without M elements, JUMPINDEX or KIDS
%     not 2-by-M (M = columns of PIVOTS)
%                             "argument 5 (radius) is double 1x8; it must hold
%                              one entry per node of pivots: 9."
%     a JUMPINDEX entry naming no column of X
%                             "argument 6 (jumpindex) holds 6 at (1, 1); each
%                              position must name a column of x: ..."
%     a child number of an internal node (first KIDS entry 1 or more) not
%     above its node's, above M, or naming a node that another entry names
%                             "argument 7 (kids) holds 1 at (1, 1); each child
%                              number of a node with children (the column)
%                              must exceed the node's own number, ..."
%     runs (JUMPINDEX columns) that do not split as BALLGROW splits them:
%     the root's run other than 1 to N, a run with no position, or a node's
%     run not cut between its children, first child first; the entry named
%     is the first found at fault, parents before children
%                             "argument 6 (jumpindex) holds 1 at (1, 3); the
%                              runs must split as the tree was built: ..."
%   and, before any result is made:
%     results larger than the machine: 2*K*NT doubles (I and D, both made
%     whatever was asked for) above its physical memory, which the system
%     would promise and then, once the pages ran out, end the session over
%                             "Out of Memory!"
%   and, in the search:
%     no memory for the search  "Out of Memory!"
%   Complex arrays are accepted; their real part is read.
%
%   Ctrl-C stops a long search (Octave, MATLAB): the calling thread looks at
%   the host's interrupt every millisecond or so of searching, within one
%   test point's search too, and the call ends with "Interrupted by the user
%   (Ctrl-C): the call stopped before its end and returns no result."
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
%!error <argument 2 \(testx\) is int32 2x1; it must be a full \(not sparse\) double array\.> ballnear (x, int32 ([0; 0]), 1, pivots, radius, jumpindex, kids)
%!error <argument 3 \(k\) is cell 1x1; it must be a double number\.> ballnear (x, [0; 0], {1}, pivots, radius, jumpindex, kids)
%!error <argument 3 \(k\) is NaN; it must be a number whose whole part fits a 32-bit integer> ballnear (x, [0; 0], NaN, pivots, radius, jumpindex, kids)
%!error <argument 2 \(testx\) is double 3x1; it must have as many rows as argument 1 \(x\): 2\.> ballnear (x, [0; 0; 0], 1, pivots, radius, jumpindex, kids)
%!error <argument 5 \(radius\) is double 1x8; it must hold one entry per node of pivots: 9\.> ballnear (x, [0; 0], 1, pivots, radius(1:end-1), jumpindex, kids)
%!error <argument 6 \(jumpindex\) holds 6 at \(1, 1\); each position must name a column of x: at least 1 and below 6 \(the number of columns of x plus 1\)\.> ballnear (x, [0; 0], 1, pivots, radius, jumpindex + 5, kids)
%!error <argument 7 \(kids\) holds 1 at \(1, 1\); each child number of a node with children \(the column\) must exceed the node.s own number, be at most the number of nodes \(9\), and be named once\.> ballnear (x, [0; 0], 1, pivots, radius, jumpindex, [1; 1] + 0 * kids)
%!error <argument 6 \(jumpindex\) holds 1 at \(1, 3\); the runs must split as the tree was built: the root.s run is 1 to 5 \(the columns of x\)> ballnear (x, [0; 0], 1, pivots, radius, [1; 5] + 0 * jumpindex, kids)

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
