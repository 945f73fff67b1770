% LEVELSPLIT  Best squared-error split of every node of a tree layer, one feature.
%   [T, I, C] = LEVELSPLIT (V, P, Y, NODE, F, STATE) scans one presorted
%   feature column once and returns, for each of the N nodes of a
%   regression-tree layer, the threshold T(j) of its best split, the
%   impurity I(j) of that split and the means of the two children it
%   would make, C(2j-1) on the left and C(2j) on the right.
%
%   V      M-by-1 double: the feature values, ascending within every node.
%   P      M values: P(r) is the point (1-based) whose value is V(r).
%   Y      one target per point, any shape, read in linear order.
%   NODE   one node number (1..N) per point, any shape.
%   F      feature number: only F(1) is read; it names the offset
%          OFFSETS(F(1)) of this feature column.
%   STATE  cell array {COUNTS, SUMS, MEANS, OFFSETS, ...}: COUNTS a 1-by-N
%          row of node point counts (its columns define N), SUMS and MEANS
%          N values each (node target sums and means), OFFSETS any vector.
%   T, I   1-by-N; C 1-by-2N. Every entry is filled.
%
%   A candidate split lies between two consecutive points of a node whose
%   values strictly increase; it is evaluated before the later point joins
%   the left side, as K = (-(SL^2) / NL) - (S - SL)^2 / (NR), where NL
%   points with target sum SL lie on the left, S is the node's sum and
%   NR = COUNT - NL (formed as integers). The node's first candidate is
%   taken whatever its value, later ones only when strictly lower, so among
%   equal candidates the lowest threshold stays. The threshold is the
%   midpoint of the two values; I(j) = OFFSETS(F) + best K. The sum of
%   squared targets is left out: it is the same for every split of a node.
%
%   A node without a candidate (one point, no point in the column, all
%   values equal) gets T(j) = 0, I(j) = 1 + OFFSETS(F) and its mean as both
%   children. Equal values and NaN values give no candidate: a NaN value
%   blocks its own position and the node's next one, while its target still
%   joins the left side. A first candidate that is NaN (a count that does
%   not match the node's points) is kept, and nothing replaces it.
%
%   The caller must ensure that the values ascend within every node and
%   that COUNTS and SUMS match the node's points in the column; otherwise
%   the results follow IEEE arithmetic on the stated numbers.
%
%   Refused, with these messages (nothing is read out of bounds), each
%   naming the argument by position and name (sorted values, sorted points,
%   targets, node numbers, feature numbers, node state, and the cells
%   counts, sums, means and offsets of the last) and saying what it is
%   (class and size) or what it holds and where:
%     fewer than six arguments        "Six input arguments required: sorted
%                                      values, ... (got 5)."
%     V, P, Y, NODE or F not a full   "argument 4 (node numbers) is int32 1x1;
%       double array                   it must be a full (not sparse) double
%                                      array."
%     STATE not a cell array of four  "argument 6 (node state) is double 1x2;
%       cells or more                  it must be a cell array of at least
%                                      four cells: ..."
%     a cell 1 to 4 not a full        "argument 6 (node state), cell 2 (sums)
%       double array                   is function_handle 1x1; it must be a
%                                      full (not sparse) double array."
%     F empty                         "argument 5 (feature numbers) is double
%                                      0x0; it must hold a value for every
%                                      feature column: 1."
%     P shorter than V, V empty       "argument 1 (sorted values) is double
%       with rows                      2x0; it must hold a column of 2 values
%                                      (the rows of sorted values) per feature
%                                      column, 2 values in all."
%     COUNTS, SUMS or MEANS short     "argument 6 (node state), cell 2 (sums)
%                                      is double 1x1; it must hold a value for
%                                      every node (and output): 2."
%     a size of 2^31 or more          "argument 1 (sorted values) is double
%                                      2147483648x0; its rows and its columns
%                                      ... must each number below 2^31."
%     a count NaN, infinite or        "argument 6 (node state), cell 1
%       beyond 32 bits                 (counts) holds NaN at element 1; each
%                                      node count must be a number whose whole
%                                      part fits a 32-bit integer ..."
%     F naming no offset              "argument 5 (feature numbers) is 3; each
%                                      feature number must name an entry of
%                                      the offsets ..."
%     a P naming no point of Y and    "argument 2 (sorted points) is 2; each
%       NODE                           point number must name a point with
%                                      targets and a node number: ..."
%     a NODE value outside 1..N       "argument 4 (node numbers) is 3; each
%                                      node number must name a node of the
%                                      layer: ..."
%   The number named is the first that names nothing in the order the search
%   reads them: the counts, the feature numbers, then column by column and
%   position by position a point number and the node number of its point.
%   And, before any result is made:
%     the three results (G*(2+2*O)*N doubles, G the feature columns, N the
%     nodes, O the outputs) larger than the machine's physical memory
%                                     "argument 6 (node state), cell 1
%                                      (counts) is double 1x50000; the
%                                      results for its 50000 nodes and 20000
%                                      feature columns would take 32 GB, more
%                                      than this machine's memory (25.3 GB)."
%   And, in the search:
%     no memory for the records       "Out of memory: no room for the split
%                                      records."
%   Index values are truncated toward zero after 1 is subtracted (2.9 names
%   2). Arguments after the sixth are not read; the three results are
%   always made. Only the real part of complex arrays is read.
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result." With its one feature column, it looks before
%   the scan only.
%
%   See also: LEVELSPLITPAR, LEVELSPLITCOLS, LEVELSPLITMANY, LEVELSPLITMANYCAP.

%!shared st
%! st = {[4 1], [20 5], [5 5], [0 -2]};
%!test
%! % Node 1: targets 0 0 10 10 at values 1..4; node 2: one point.
%! [t, i, c] = levelsplit ([1;2;3;4;9], [1;2;3;4;5], [0 0 10 10 5], [1 1 1 1 2], 2.9, st);
%! assert (t, [2.5 0]);
%! assert (i, [-2 - (0/2 + 400/2), 1 - 2]);
%! assert (c, [0 10 5 5]);
%!test
%! % Values 1 1 2: the only candidate has two points on the left.
%! [t, i, c] = levelsplit ([1;1;2], [1;2;3], [1 3 8], [1 1 1], 1, {3, 12, 4, 0});
%! assert ([t i c], [1.5, -(16/2 + 64), 2, 8]);
%!test
%! % Ties: the earliest candidate stays; a NaN value gives no candidate.
%! [t, i, c] = levelsplit ((1:4)', (1:4)', [0 5 5 0], [1 1 1 1], 1, {4, 10, 2.5, 0});
%! assert ([t c], [1.5 0 10/3]);
%! t = levelsplit ([1;NaN;3;4], (1:4)', [10 0 0 4], [1 1 1 1], 1, {4, 14, 3.5, 0});
%! assert (t, 3.5);
%!test
%! % Interleaved nodes, points in any order.
%! t = levelsplit ([1;2;3;5], [4;1;3;2], [1 2 3 4], [2 1 1 2], 1, {[2 2], [4 6], [2 3], 0});
%! assert (t, [4 1.5]);
%!error <Six input arguments required: sorted values, sorted points, targets, node numbers, feature numbers and the node state \(got 5\)\.> levelsplit (1, 1, 1, 1, 1)
%!error <argument 1 \(sorted values\) is single 1x1; it must be a full \(not sparse\) double array\.> levelsplit (single (1), 1, 1, 1, 1, st)
%!error <argument 4 \(node numbers\) is int32 1x1; it must be a full \(not sparse\) double array\.> levelsplit (1, 1, 1, int32 (1), 1, st)
%!error <argument 2 \(sorted points\) is sparse double 1x1; it must be a full \(not sparse\) double array\.> levelsplit (1, sparse (1), 1, 1, 1, st)
%!error <argument 6 \(node state\) is double 1x2; it must be a cell array of at least four cells: counts, sums, means and offsets\.> levelsplit (1, 1, 1, 1, 1, [4 1])
%!error <argument 6 \(node state\) is cell 1x3; it must be a cell array of at least four cells: counts, sums, means and offsets\.> levelsplit (1, 1, 1, 1, 1, {1, 1, 1})
%!error <argument 6 \(node state\), cell 2 \(sums\) is function_handle 1x1; it must be a full \(not sparse\) double array\.> levelsplit (1, 1, 1, 1, 1, {1, @sin, 1, 0})
%!error <argument 5 \(feature numbers\) is double 0x0; it must hold a value for every feature column: 1\.> levelsplit (1, 1, 1, 1, [], st)
%!error <argument 2 \(sorted points\) is double 1x1; it must hold a column of 2 values \(the rows of sorted values\) per feature column, 2 values in all\.> levelsplit ([1;2], 1, 1, 1, 1, st)
%!error <argument 6 \(node state\), cell 2 \(sums\) is double 1x1; it must hold a value for every node \(and output\): 2\.> levelsplit (1, 1, 1, 1, 1, {[4 1], 1, [1 1], 0})
%!error <argument 6 \(node state\), cell 1 \(counts\) holds NaN at element 1; each node count must be a number whose whole part fits a 32-bit integer> levelsplit (1, 1, 1, 1, 1, {[NaN 1], [1 1], [1 1], 0})
%!error <argument 5 \(feature numbers\) is 3; each feature number must name an entry of the offsets \(cell 4 of the node state\): at least 1 and below 3 \(their number plus 1\)\.> levelsplit (1, 1, 1, 1, 3, st)
%!error <argument 2 \(sorted points\) is 2; each point number must name a point with targets and a node number: at least 1 and below 2 \(the number of such points plus 1\)\.> levelsplit (1, 2, 1, 1, 1, st)
%!error <argument 2 \(sorted points\) holds NaN at element 2; each point number must name a point with targets and a node number: at least 1 and below 3> levelsplit ([1; 2], [1; NaN], [1 1], [1 1], 1, st)
%!error <argument 4 \(node numbers\) is 3; each node number must name a node of the layer: at least 1 and below 3 \(the number of nodes plus 1\)\.> levelsplit (1, 1, 1, 3, 1, st)

%!demo
%! % One layer of a regression tree with two nodes of four points each: the
%! % best split of each node on one feature, from one scan of the sorted
%! % feature column.
%! x = [1 2 3 4 5 6 7 8]';
%! y = [1 1 1 5 2 2 9 9];
%! node = [1 1 1 1 2 2 2 2];
%! [V, P] = sort (x);
%! counts = accumarray (node', 1)';
%! sums = accumarray (node', y')';
%! state = {counts, sums, sums ./ counts, 0};
%! [T, I, C] = levelsplit (V, P, y, node, 1, state)
%! % Node 1 splits at 3.5 (means 1 and 5), node 2 at 6.5 (means 2 and 9).
