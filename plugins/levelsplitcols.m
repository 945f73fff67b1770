% LEVELSPLITCOLS  Best squared-error split of every node of a tree layer, several features in order.
%   [T, I, C] = LEVELSPLITCOLS (V, P, Y, NODE, F, STATE) takes the arguments
%   of LEVELSPLITPAR and scans its G feature columns one after another on
%   the calling thread, each from records set up afresh, returning the
%   threshold T(i,j) of node j's best split on feature column i, its
%   impurity I(i,j) and the children's means C(i,2j-1) (left) and C(i,2j)
%   (right). T and I are G-by-N, C is G-by-2N, every entry filled.
%
%   Candidates are those of LEVELSPLITPAR: between two consecutive points
%   of a node whose values strictly increase, evaluated before the later
%   point joins the left side, K = OFF - ((S - SL)^2 / NR + SL^2 / NL) with
%   OFF = OFFSETS(F(i)) inside. The replacement rule differs: the best
%   starts at 1, and a candidate replaces it when the best is above zero or
%   the candidate is strictly lower. With offsets at or below zero this
%   takes a node's first candidate and then strictly lower ones. With a
%   large offset, while the best is above zero every candidate replaces it,
%   lower or not: if every candidate of a node is positive, the node's last
%   candidate in scan order is reported. A NaN first candidate is kept and
%   nothing replaces it. I(i,j) is the best K.
%
%   A node without a candidate (one point, no point in the column, all
%   values equal) gets T = 0, I = 1 and its mean as both children. Equal
%   values and NaN values give no candidate: a NaN value blocks its own
%   position and the node's next one, while its target still joins the
%   left side. Among equal candidates at or below zero the lowest threshold
%   stays.
%
%   The caller must ensure that the values ascend within every node and
%   that COUNTS and SUMS match the node's points in every column; otherwise
%   the results follow IEEE arithmetic on the stated numbers.
%
%   Every argument is checked as LEVELSPLITPAR checks it, with the same
%   messages (see HELP LEVELSPLIT for the list).
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result." A feature column is looked at before it
%   is scanned, not in its scan.
%
%   See also: LEVELSPLIT, LEVELSPLITPAR, LEVELSPLITMANY, LEVELSPLITMANYCAP.

%!shared V, P, Y, N, st
%! V = repmat ([1; 2; 3; 4; 9], 1, 3);
%! P = repmat ((1:5)', 1, 3);
%! Y = [0 0 5 5 5]; N = [1 1 1 1 2];
%! st = {[4 1], [10 5], [2.5 5], [0 1e6 40]};
%!test
%! % Candidates of node 1: OFF - 33.3, OFF - 50, OFF - 33.3.
%! [t, i, c] = levelsplitcols (V, P, Y, N, [1; 2; 3], st);
%! assert (t, [2.5 0; 3.5 0; 2.5 0]);
%! assert (i(:, 2), [1; 1; 1]);
%! assert (i(2, 1), 1e6 - (25/1 + 25/3));
%! assert (c(2, :), [5/3 5 5 5]);
%!test
%! % Each column starts afresh: the same as one column per call.
%! [t, i, c] = levelsplitcols (V, P, Y, N, [3; 1], st);
%! [t1, i1, c1] = levelsplitcols (V(:, 2), P(:, 2), Y, N, 1, st);
%! assert (isequal (t(2, :), t1) && isequal (i(2, :), i1) && isequal (c(2, :), c1));
%!test
%! % Values 1 1 2: the only candidate has two points on the left.
%! [t, i, c] = levelsplitcols ([1;1;2], [1;2;3], [1 3 8], [1 1 1], 1, {3, 12, 4, 0});
%! assert ([t i c], [1.5, -(64 + 16/2), 2, 8]);
%!error <Six input arguments required: sorted values, sorted points, targets, node numbers, feature numbers and the node state \(got 5\)\.> levelsplitcols (V, P, Y, N, 1)
%!error <argument 6 \(node state\), cell 4 \(offsets\) is single 1x1; it must be a full \(not sparse\) double array\.> levelsplitcols (V, P, Y, N, 1, {1, 1, 1, single(0)})
%!error <argument 1 \(sorted values\) is double 5x3; it must hold a column of 5 values \(the rows of sorted values\) per feature column, 20 values in all\.> levelsplitcols (V, P, Y, N, [1; 1; 1; 1], st)
%!error <argument 5 \(feature numbers\) holds 4 at element 2; each feature number must name an entry of the offsets \(cell 4 of the node state\): at least 1 and below 4> levelsplitcols (V, P, Y, N, [1; 4], st)
%!error <argument 2 \(sorted points\) holds 0 at \(5, 3\); each point number must name a point with targets and a node number: at least 1 and below 6> levelsplitcols (V, [P(:, 1:2), [1; 2; 3; 4; 0]], Y, N, [1; 1; 1], st)
%!error <argument 4 \(node numbers\) holds NaN at element 5; each node number must name a node of the layer: at least 1 and below 3> levelsplitcols (V, P, Y, [1 1 1 1 NaN], [1; 1], st)
