% LEVELSPLITPAR  Best squared-error split of every node of a tree layer, several features, threaded.
%   [T, I, C] = LEVELSPLITPAR (V, P, Y, NODE, F, STATE) scans G presorted
%   feature columns, each once, and returns for feature column i and each
%   of the N nodes of a regression-tree layer the threshold T(i,j) of the
%   node's best split, its impurity I(i,j) and the means of the two
%   children it would make, C(i,2j-1) on the left and C(i,2j) on the right.
%   The columns are shared among a team of threads, each thread with its
%   own records. The team has one thread per processor, or as many as
%   OMP_NUM_THREADS asks for (read at every call), but never more threads
%   than columns (one column is scanned by the calling thread alone), nor
%   than the layer's work pays for, nor than its fair share of the
%   processors when the call starts. Where fewer threads can be made, or
%   records for fewer threads can be had, those share the columns, down to
%   the calling thread.
%   The results are the same bits whatever the number of threads.
%
%   V      M-by-G double (or more columns; G is the row count of F):
%          column i holds feature column i, ascending within every node.
%   P      M*G values read as V is: P(r,i) is the point (1-based) whose
%          value is V(r,i).
%   Y      one target per point, any shape, read in linear order.
%   NODE   one node number (1..N) per point, any shape.
%   F      G-by-1 feature numbers: F(i) names the offset OFFSETS(F(i)) of
%          feature column i. A 1-by-G row makes G = 1.
%   STATE  cell array {COUNTS, SUMS, MEANS, OFFSETS, ...}: COUNTS a 1-by-N
%          row of node point counts (its columns define N), SUMS and MEANS
%          N values each (node target sums and means), OFFSETS any vector.
%   T, I   G-by-N; C G-by-2N. Every entry is filled.
%
%   A candidate split lies between two consecutive points of a node whose
%   values strictly increase; it is evaluated before the later point joins
%   the left side, as K = OFF - ((S - SL)^2 / NR + SL^2 / NL), where NL
%   points with target sum SL lie on the left, S is the node's sum,
%   NR = COUNT - NL (formed as integers) and OFF = OFFSETS(F(i)). A
%   candidate replaces the best only when strictly lower, so among equal
%   candidates the lowest threshold stays and a NaN candidate never enters.
%   The threshold is the midpoint of the two values; I(i,j) is the best K.
%   The sum of squared targets is left out: it is the same for every split.
%
%   A node without a candidate (one point, no point in the column, all
%   values equal) gets T = 0, I = realmax (1.7976931348623157e308) and its
%   mean as both children. Equal values and NaN values give no candidate: a
%   NaN value blocks its own position and the node's next one, while its
%   target still joins the left side.
%
%   The caller must ensure that the values ascend within every node and
%   that COUNTS and SUMS match the node's points in every column; otherwise
%   the results follow IEEE arithmetic on the stated numbers.
%
%   Every argument is checked as LEVELSPLIT checks it, with the same
%   messages; in addition, V with fewer than G columns or P with fewer than
%   M*G values is refused with "argument 1 (sorted values) is double 5x1;
%   it must hold a column of 5 values (the rows of sorted values) per
%   feature column, 10 values in all.", and F with fewer than G values
%   with "argument 5 (feature numbers) is double 2x0; it must hold a value
%   for every feature column: 2.". When several columns hold a bad point or
%   node number, the message names the first in the first such column.
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result." Every thread stops within a look; a
%   feature column is looked at before it is scanned, not in its scan.
%
%   See also: LEVELSPLIT, LEVELSPLITCOLS, LEVELSPLITMANY, LEVELSPLITMANYCAP.

%!shared V, P, Y, N, st
%! % Node 1: targets 0 0 10 10; node 2: one point. Column 2 lists the
%! % points of node 1 in the reverse order, at values 1..4.
%! V = [1 1; 2 2; 3 3; 4 4; 9 9];
%! P = [1 4; 2 3; 3 2; 4 1; 5 5];
%! Y = [0 0 10 10 5]; N = [1 1 1 1 2];
%! st = {[4 1], [20 5], [5 5], [0 -2]};
%!test
%! [t, i, c] = levelsplitpar (V, P, Y, N, [2; 1], st);
%! assert (t, [2.5 0; 2.5 0]);
%! assert (i, [-2 - (400/2 + 0/2), realmax; -(400/2 + 0/2), realmax]);
%! assert (c, [0 10 5 5; 10 0 5 5]);
%!test
%! % A row of feature numbers: one column.
%! [t, i] = levelsplitpar (V, P, Y, N, [1 2], st);
%! assert (size (t), [1 2]); assert (i(2), realmax);
%!test
%! % Values 1 1 2: the only candidate has two points on the left; ties:
%! % the earliest stays.
%! [t, i, c] = levelsplitpar ([1;1;2], [1;2;3], [1 3 8], [1 1 1], 1, {3, 12, 4, 0});
%! assert ([t i c], [1.5, -(64 + 16/2), 2, 8]);
%! t = levelsplitpar ((1:4)', (1:4)', [0 5 5 0], [1 1 1 1], 1, {4, 10, 2.5, 0});
%! assert (t, 1.5);
%!test
%! % The same bits as one column at a time.
%! rand ("seed", 3);
%! [V2, P2] = sort (rand (200, 6)); N2 = randi (5, 1, 200); Y2 = rand (1, 200);
%! s2 = {accumarray(N2', 1)', accumarray(N2', Y2')', zeros(1, 5), rand(1, 6)};
%! s2{3} = s2{2} ./ s2{1};
%! [t, i, c] = levelsplitpar (V2, P2, Y2, N2, (1:6)', s2);
%! for k = 1:6
%!   [tk, ik, ck] = levelsplitpar (V2(:, k), P2(:, k), Y2, N2, k, s2);
%!   assert (isequal (t(k, :), tk) && isequal (i(k, :), ik) && isequal (c(k, :), ck));
%! end
%!error <Six input arguments required: sorted values, sorted points, targets, node numbers, feature numbers and the node state \(got 5\)\.> levelsplitpar (V, P, Y, N, 1)
%!error <argument 5 \(feature numbers\) is int32 1x1; it must be a full \(not sparse\) double array\.> levelsplitpar (V, P, Y, N, int32 (1), st)
%!error <argument 6 \(node state\) is cell 1x3; it must be a cell array of at least four cells: counts, sums, means and offsets\.> levelsplitpar (V, P, Y, N, 1, {1, 1, 1})
%!error <argument 1 \(sorted values\) is double 5x2; it must hold a column of 5 values \(the rows of sorted values\) per feature column, 15 values in all\.> levelsplitpar (V, P, Y, N, [1; 1; 1], st)
%!error <argument 2 \(sorted points\) is double 1x9; it must hold a column of 5 values \(the rows of sorted values\) per feature column, 10 values in all\.> levelsplitpar (V, P(1:9), Y, N, [1; 1], st)
%!error <argument 5 \(feature numbers\) is double 2x0; it must hold a value for every feature column: 2\.> levelsplitpar (V, P, Y, N, zeros (2, 0), st)
%!error <argument 5 \(feature numbers\) holds 0 at element 2; each feature number must name an entry of the offsets \(cell 4 of the node state\): at least 1 and below 3> levelsplitpar (V, P, Y, N, [1; 0], st)
%!error <argument 2 \(sorted points\) holds 6 at \(5, 2\); each point number must name a point with targets and a node number: at least 1 and below 6> levelsplitpar (V, [P(:, 1), [1; 2; 3; 4; 6]], Y, N, [1; 1], st)
%!error <argument 4 \(node numbers\) holds 3 at element 5; each node number must name a node of the layer: at least 1 and below 3> levelsplitpar (V, P, Y, [1 1 1 1 3], [1; 1], st)
