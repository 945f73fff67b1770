% LEVELSPLITMANY  Best squared-error split of every node of a tree layer, vector targets, threaded.
%   [T, I, C] = LEVELSPLITMANY (V, P, Y, NODE, F, STATE) is LEVELSPLITPAR
%   for points with O targets each: a node's mean is a vector of O values,
%   and the impurity of a split adds the terms of all O outputs. It returns
%   for feature column i and node j the threshold T(i,j) of the node's best
%   split, its impurity I(i,j), and the children's mean vectors: output k
%   of the left child in C(i, 2*O*(j-1) + k), of the right child in
%   C(i, 2*O*(j-1) + O + k). The columns are shared among a team of
%   threads, each thread with its own records. The team has one thread per
%   processor, or as many as OMP_NUM_THREADS asks for (read at every call),
%   but never more threads than columns (one column is scanned by the
%   calling thread alone), nor than the layer's work pays for, nor than its
%   fair share of the processors when the call starts. Where fewer threads
%   can be made, or records for fewer threads can be had, those share the
%   columns, down to the calling thread. The results are the same bits
%   whatever the number of threads.
%
%   V, P, NODE, F  as for LEVELSPLITPAR (G is the row count of F).
%   Y      O-by-NP: column q holds the O targets of point q (read in linear
%          order: point q's targets are Y(O*(q-1)+1 : O*q)).
%   STATE  cell array {COUNTS, SUMS, MEANS, OFFSETS, ...}: COUNTS a 1-by-N
%          row (its columns define N); SUMS O-by-N (its rows define O),
%          column j node j's target sums; MEANS O*N values, column j node
%          j's mean vector; OFFSETS any vector.
%   T, I   G-by-N; C G-by-2*O*N. Every entry is filled.
%
%   A candidate split lies between two consecutive points of a node whose
%   values strictly increase; it is evaluated before the later point joins
%   the left side. With L and R the sums over the outputs, in output order
%   starting from 0, of SL_k^2 and (S_k - SL_k)^2, it is
%   K = OFF - (R / NR + L / NL), NL points on the left, NR = COUNT - NL
%   (formed as integers), OFF = OFFSETS(F(i)). A candidate replaces the
%   best only when strictly lower: among equal candidates the lowest
%   threshold stays, and a NaN candidate never enters. With O = 1 the
%   results are exactly those of LEVELSPLITPAR. With O = 0 (SUMS with no
%   rows) every candidate equals OFF, each node takes its first, and C has
%   no columns.
%
%   A node without a candidate (one point, no point in the column, all
%   values equal) gets T = 0, I = realmax (1.7976931348623157e308) and its
%   mean vector for both children. Equal values and NaN values give no
%   candidate: a NaN value blocks its own position and the node's next one,
%   while its targets still join the left side.
%
%   The caller must ensure that the values ascend within every node and
%   that COUNTS and SUMS match the node's points in every column; otherwise
%   the results follow IEEE arithmetic on the stated numbers.
%
%   Every argument is checked as LEVELSPLITPAR checks it, with the same
%   messages (see HELP LEVELSPLIT for the list); a point is named only if
%   Y holds its O targets, and SUMS and MEANS must hold O*N values.
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result." Every thread stops within a look; a
%   feature column is looked at before it is scanned, not in its scan.
%
%   See also: LEVELSPLITMANYCAP, LEVELSPLITPAR, LEVELSPLIT, LEVELSPLITCOLS.

%!shared V, P, Y, N, st
%! V = (1:4)'; P = (1:4)'; N = [1 1 1 1];
%! Y = [1 3 10 12; 2 6 20 24];
%! st = {4, [26; 52], [6.5; 13], 0};
%!test
%! [t, i, c] = levelsplitmany (V, P, Y, N, 1, st);
%! assert (t, 2.5);
%! assert (i, -((22^2 + 44^2)/2 + (4^2 + 8^2)/2));
%! assert (c, [2 4 11 22]);
%!test
%! % One output: the same bits as levelsplitpar.
%! rand ("seed", 4);
%! [V2, P2] = sort (rand (300, 5)); N2 = randi (7, 1, 300); Y2 = randn (1, 300);
%! V2(7, 2) = NaN;
%! s2 = {accumarray(N2', 1)', accumarray(N2', Y2')', zeros(1, 7), rand(1, 5)};
%! s2{3} = s2{2} ./ s2{1};
%! [t, i, c] = levelsplitmany (V2, P2, Y2, N2, (1:5)', s2);
%! [tp, ip, cp] = levelsplitpar (V2, P2, Y2, N2, (1:5)', s2);
%! assert (isequal (t, tp) && isequal (i, ip) && isequal (c, cp));
%!test
%! % No outputs: each node takes its first candidate, at the offset.
%! [t, i, c] = levelsplitmany ([1;1;2;3;7], (1:5)', zeros (0, 5), [1 1 1 2 2], 1, {[3 2], zeros(0, 2), [], 4.5});
%! assert (t, [1.5 5]); assert (i, [4.5 4.5]); assert (size (c), [1 0]);
%!test
%! % A node without a candidate keeps its mean vector.
%! [t, i, c] = levelsplitmany ([1; 1], [1; 2], [1 2; 3 4], [1 1], 1, {2, [3; 7], [1.5; 3.5], 0});
%! assert ([t i c], [0 realmax 1.5 3.5 1.5 3.5]);
%!error <Six input arguments required: sorted values, sorted points, targets, node numbers, feature numbers and the node state \(got 5\)\.> levelsplitmany (V, P, Y, N, 1)
%!error <argument 3 \(targets\) is single 2x4; it must be a full \(not sparse\) double array\.> levelsplitmany (V, P, single (Y), N, 1, st)
%!error <argument 2 \(sorted points\) holds 4 at element 4; each point number must name a point with targets and a node number: at least 1 and below 4> levelsplitmany (V, P, Y(:, 1:3), N, 1, st)
%!error <argument 6 \(node state\), cell 3 \(means\) is double 1x1; it must hold a value for every node \(and output\): 2\.> levelsplitmany (V, P, Y, N, 1, {4, [26; 52], 6.5, 0})
%!error <argument 4 \(node numbers\) holds 2 at element 3; each node number must name a node of the layer: at least 1 and below 2> levelsplitmany (V, P, Y, [1 1 2 1], 1, st)
