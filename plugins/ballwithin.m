% BALLWITHIN  Every pair of a test point and a training point within their cutoffs, from a ball tree.
%   P = BALLWITHIN(X, TESTX, CUTOFFS, TESTCUTOFFS, PIVOTS, RADIUS, JUMPINDEX, KIDS)
%   lists every pair of a column of the D-by-NT matrix TESTX and a column of
%   the D-by-N training matrix X whose squared Euclidean distance is
%   strictly below the larger of their two cutoffs, using the tree that
%   BALLGROW built over the same points:
%
%     [order, pivots, radius, jumpindex, kids] = ballgrow (data, 15);
%     x = data(:, order);                      % tree order: required
%     c = cutoffs(order);                      % the training cutoffs too
%     P = ballwithin (x, testx, c, testc, pivots, radius, jumpindex, kids);
%     partners = order(P(2, :));               % columns of data
%
%   CUTOFFS     1-by-N double: the cutoff of each training point (column of
%               X), a squared distance.
%   TESTCUTOFFS 1-by-NT double: the cutoff of each test point.
%   P           2-by-NP double, one pair per column: row 1 the test point
%               (column of TESTX), row 2 the tree position (column of X).
%
%   Order: pairs come by test point, and within one test point in the
%   order of the walk: a node's second child is searched before its first,
%   and a leaf's points in position order.
%
%   The result grows while the search runs: it starts with room for 20*NT
%   pairs, and whenever the pairs written fill about half of it, the room
%   is extrapolated from the pairs found for the test points searched so
%   far (plus a tenth, doubled) and a "." is printed (no line feed).
%
%   Ties and NaN: a pair at a squared distance equal to its larger cutoff is
%   not listed, so all cutoffs 0 give no pair, and a training point equal to
%   a test point is listed exactly when the larger cutoff is positive. A
%   pair's threshold is the training cutoff if strictly greater than the
%   test cutoff, else the test cutoff: a NaN training cutoff defers to the
%   test cutoff, and a NaN test cutoff lists no pair for that test point.
%   A negative test cutoff admits nothing by itself; the training cutoffs
%   still do. A point with a NaN coordinate is never listed, and hides no
%   other pair: the nodes above it (whose centres it makes NaN) are
%   searched.
%
%   The caller must ensure that X and CUTOFFS are in tree order (columns
%   data(:, order), entries cutoffs(order)); otherwise the pairs are wrong
%   and nothing says so.
%
%   Outcomes chosen here: with two or three results requested, the second
%   and third are empty 0-by-0 matrices. NT = 0 gives a 2-by-0 result.
%   CUTOFFS and TESTCUTOFFS are read as their first N (NT) elements in
%   memory; only their column counts are compared. Complex arrays are
%   accepted; their real part is read. BALLWITHIN runs on the calling thread.
%
%   Refused, with these messages, in this order:
%     wrong argument count    "Not the right number of inputs. ..."
%     more than 3 results     "Too many output arguments."
%     columns of TESTCUTOFFS ~= columns of TESTX
%                             "There must be one cutoff value for each testpoint."
%     columns of CUTOFFS ~= columns of X
%                             "There must be one cutoff value for each trainingpoint."
%     X not double            "Input array must be of type double."
%   then with messages that name the argument, by position and name, and
%   say what it is (class and size) or what it holds and where:
%     X sparse, TESTX, a cutoff array or a tree field not a full double
%     array                   "argument 3 (trainingcutoffs) is int32 1x5; it
%                              must be a full (not sparse) double array."
%     a size of 2^31 or more  "argument 1 (x) is double 2147483648x0; its
%                              rows and its columns ... must each number
%                              below 2^31."
%     TESTX rows ~= X rows    "argument 2 (testx) is double 3x1; it must have
%                              as many rows as argument 1 (x): 2."
%     a cutoff array with no rows (and columns)
%                             "argument 3 (trainingcutoffs) is double 0x5; it
%                              must hold a value for each of its columns: a
%                              cutoff array with no rows has none."
%     a tree that does not fit X or is not a tree of BALLGROW's making:
%                             the messages of BALLNEAR, with the tree fields
%                             as arguments 5 to 8 ("argument 8 (kids) holds
%                             1 at (1, 1); each child number ...")
%   and, in the search:
%     no memory for the search or for a larger result
%                             "Out of Memory!" (no result is left)
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result."
%
%   See also: BALLGROW, BALLNEAR.

%!shared data, order, pivots, radius, jumpindex, kids, x
%! data = [0 10 3 7 1; 0 0 0 0 0];
%! [order, pivots, radius, jumpindex, kids] = ballgrow (data, 1);
%! x = data(:, order);
%!test
%! c = [0 0 0 20 0];          % the point at 7 reaches sqrt (20) alone
%! P = ballwithin (x, [2.2 5; 0 0], c(order), [1.5 0], pivots, radius, jumpindex, kids);
%! assert (sortrows ([P(1, :); data(1, order(P(2, :)))]'), [1 1; 1 3; 2 7]);
%!assert (size (ballwithin (x, zeros (2, 0), zeros (1, 5), zeros (1, 0), pivots, radius, jumpindex, kids)), [2 0])
%!assert (size (ballwithin (x, [3; 0], zeros (1, 5), 0, pivots, radius, jumpindex, kids)), [2 0])
%!test
%! [P, Q, R] = ballwithin (x, [3; 0], zeros (1, 5), 1e-300, pivots, radius, jumpindex, kids);
%! assert (data(1, order(P(2)))', 3); assert (Q, []); assert (R, []);
%!test
%! X = randn (4, 3000); T = randn (4, 200);
%! c = rand (1, 3000); tc = rand (1, 200);
%! [o, p, r, j, k] = ballgrow (X, 15);
%! P = ballwithin (X(:, o), T, c(o), tc, p, r, j, k);
%! D = sumsq (permute (X, [2 3 1]) - permute (T, [3 2 1]), 3);
%! [pt, tr] = find ((D < max (c', tc))');
%! assert (sortrows ([P(1, :); o(P(2, :))]'), sortrows ([pt tr]));
%! assert (issorted (P(1, :)));
%!test
%! % the tenth pair of the one test point grows the result: one dot
%! y = 0:29;
%! [o, p, r, j, k] = ballgrow (y, 1);
%! s = evalc ("P = ballwithin (y(o), -0.5, zeros (1, 30), 100, p, r, j, k);");
%! assert (s, ".");
%! assert (sort (y(o(P(2, :)))), 0:9);
%!error <Not the right number of inputs.> ballwithin (1, 2, 3)
%!error <Too many output arguments.> [a, b, c, d] = ballwithin (x, [0; 0], zeros (1, 5), 1, pivots, radius, jumpindex, kids)
%!error <There must be one cutoff value for each testpoint.> ballwithin (x, [0; 0], zeros (1, 5), [1 1], pivots, radius, jumpindex, kids)
%!error <There must be one cutoff value for each trainingpoint.> ballwithin (x, [0; 0], zeros (5, 1), 1, pivots, radius, jumpindex, kids)
%!error <Input array must be of type double.> ballwithin (single (x), [0; 0], zeros (1, 5), 1, pivots, radius, jumpindex, kids)
%!error <argument 1 \(x\) is sparse double 2x5; it must be a full \(not sparse\) double array\.> ballwithin (sparse (x), [0; 0], zeros (1, 5), 1, pivots, radius, jumpindex, kids)
%!error <argument 3 \(trainingcutoffs\) is int32 1x5; it must be a full \(not sparse\) double array\.> ballwithin (x, [0; 0], int32 (zeros (1, 5)), 1, pivots, radius, jumpindex, kids)
%!error <argument 2 \(testx\) is double 3x1; it must have as many rows as argument 1 \(x\): 2\.> ballwithin (x, [0; 0; 0], zeros (1, 5), 1, pivots, radius, jumpindex, kids)
%!error <argument 3 \(trainingcutoffs\) is double 0x5; it must hold a value for each of its columns> ballwithin (x, [0; 0], zeros (0, 5), 1, pivots, radius, jumpindex, kids)
%!error <argument 7 \(jumpindex\) holds 1 at \(1, 3\); the runs must split as the tree was built> ballwithin (x, [0; 0], zeros (1, 5), 1, pivots, radius, [1; 5] + 0 * jumpindex, kids)

%!demo
%! % Every pair of a test point and one of 500 random training points in
%! % the plane closer than 0.1 (cutoffs are squared distances: 0.01),
%! % from a ball tree, against counting every distance.
%! X = rand (2, 500);
%! Q = rand (2, 3);
%! [order, pivots, radius, jumpindex, kids] = ballgrow (X, 15);
%! cutoffs = repmat (0.01, 1, 500);
%! P = ballwithin (X(:, order), Q, cutoffs(order), zeros (1, 3), ...
%!                 pivots, radius, jumpindex, kids);
%! % P: a pair per column, the test point and the tree position; as
%! % the list grows past the room made for it, a "." is printed.
%! near_the_first = sort (order(P(2, P(1, :) == 1)))   % columns of X
%! pairs_per_test_point = accumarray (P(1, :)', 1, [3 1])'
%! by_counting = arrayfun (@(t) sum (sumsq (X - Q(:, t), 1) < 0.01), 1:3)
