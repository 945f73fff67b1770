% BALLNEARPAR  BALLNEAR with every test point searched on its own.
%   [I, D] = BALLNEARPAR(X, TESTX, K, PIVOTS, RADIUS, JUMPINDEX, KIDS) returns
%   exactly what BALLNEAR returns for the same arguments, bit for bit: the
%   tree positions I (K-by-NT) and distances D (K-by-NT) of the K training
%   points nearest to every column of TESTX, nearest in row 1. X must be the
%   training matrix in tree order, data(:, ORDER), as BALLGROW returned it.
%
%   The difference is only in how the search keeps its working storage:
%   every test point gets its own node stack and candidate heap, released
%   once its column is written, so the test points are independent of one
%   another. The search runs on the calling thread; OMP_NUM_THREADS has no
%   effect on it.
%
%   Arguments, outcomes, tie rules and messages are those of BALLNEAR:
%   K <= 0 gives 0-by-NT results; with fewer than K candidates the nearest
%   fills the first rows; with no candidate at all every row holds
%   position 0 and distance Inf; a third result is an empty matrix; the
%   tree fields are refused unless they fit X, form a tree below the root
%   and split the positions 1 to N between the children of every node as
%   BALLGROW splits them; "Out of Memory!" when working storage cannot be
%   had. Each test point's working storage is small: a node stack as deep
%   as the tree and a heap of K candidates.
%
%   See also: BALLNEAR, BALLGROW.

%!test
%! X = randn (5, 2000); T = randn (5, 300);
%! [o, p, r, j, k] = ballgrow (X, 15);
%! x = X(:, o);
%! [I, D] = ballnearpar (x, T, 12, p, r, j, k);
%! [I0, D0] = ballnear (x, T, 12, p, r, j, k);
%! assert (isequal (I, I0) && isequal (D, D0));
%!test
%! [o, p, r, j, k] = ballgrow ([0 10 3 7 1], 1);
%! [I, D] = ballnearpar ([0 10 3 7 1](o), [9.5 0], 7, p, r, j, k);
%! assert (D, [0.5 0; 0.5 0; 0.5 0; 2.5 1; 6.5 3; 8.5 7; 9.5 10]);
%!assert (size (ballnearpar (1, zeros (1, 3), -1, 1, 0, [1; 1], [-1; -1])), [0 3])
%!error <Not the right number of inputs.> ballnearpar (1, 2, 3)
%!error <Too many output arguments.> [a, b, c, d] = ballnearpar (1, 1, 1, 1, 0, [1; 1], [-1; -1])
%!error <testx must have as many rows as x.> ballnearpar (1, [1; 1], 1, 1, 0, [1; 1], [-1; -1])
%!error <The tree jumpindex must name columns of x> ballnearpar (1, 1, 1, 1, 0, [1; 2], [-1; -1])
