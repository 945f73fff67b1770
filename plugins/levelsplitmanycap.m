% LEVELSPLITMANYCAP  Best balanced squared-error split of every node of a tree layer, vector targets, threaded.
%   [T, I, C] = LEVELSPLITMANYCAP (V, P, Y, NODE, F, STATE) is
%   LEVELSPLITMANY with a balance limit: a candidate is considered only if
%   the points on its left make up between one tenth and nine tenths of the
%   node, both ends included (NL/COUNT computed in double, >= 0.1 and
%   <= 0.9). For a node of 10 points every left count from 1 to 9 is
%   allowed, for 11 points 2 to 9, for 20 points 2 to 18, for 2 points the
%   single split. Arguments, results, candidate formula, replacement rule,
%   NaN and tie behaviour are those of LEVELSPLITMANY.
%
%   A node without a candidate (one point, no point in the column, all
%   values equal, or no position within the limit) gets T = 0,
%   I = realmax (1.7976931348623157e308) and its mean vector for both
%   children.
%
%   The columns are shared among threads as in LEVELSPLITMANY: a team of
%   one thread per processor or OMP_NUM_THREADS threads (read at every
%   call), but never more threads than columns, each thread with its own
%   records, made for the threads they fit.
%   The results are the same bits whatever the number of threads.
%
%   Every argument is checked as LEVELSPLITMANY checks it, with the same
%   messages (see HELP LEVELSPLIT for the list).
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result." Every thread stops within a look.
%
%   See also: LEVELSPLITMANY, LEVELSPLITPAR, LEVELSPLIT, LEVELSPLITCOLS.

%!function t = lowest_and_highest (N)
%! % Values 1..N; a heavy target first makes the smallest allowed left
%! % count the best, a heavy target last the largest.
%! y = zeros (1, N); y(1) = 100;
%! t(1) = levelsplitmanycap ((1:N)', (1:N)', y, ones (1, N), 1, {N, 100, 100/N, 0});
%! t(2) = levelsplitmanycap ((1:N)', (1:N)', fliplr (y), ones (1, N), 1, {N, 100, 100/N, 0});
%!endfunction
%!assert (lowest_and_highest (10), [1.5 9.5])
%!assert (lowest_and_highest (11), [2.5 9.5])
%!assert (lowest_and_highest (5), [1.5 4.5])
%!assert (lowest_and_highest (2), [1.5 1.5])
%!assert (lowest_and_highest (20), [2.5 18.5])
%!test
%! % A stated count of 100 for five points: no position within the limit.
%! [t, i, c] = levelsplitmanycap ((1:5)', (1:5)', 1:5, ones (1, 5), 1, {100, 15, 3, 0});
%! assert ([t i c], [0 realmax 3 3]);
%!test
%! % Two outputs, a balanced node: as levelsplitmany.
%! Y = [1 3 10 12; 2 6 20 24]; st = {4, [26; 52], [6.5; 13], 0};
%! [t, i, c] = levelsplitmanycap ((1:4)', (1:4)', Y, [1 1 1 1], 1, st);
%! [tm, im, cm] = levelsplitmany ((1:4)', (1:4)', Y, [1 1 1 1], 1, st);
%! assert (isequal ([t i c], [tm im cm]));
%!error <Six input arguments required: sorted values, sorted points, targets, node numbers, feature numbers and the node state \(got 5\)\.> levelsplitmanycap (1, 1, 1, 1, 1)
%!error <argument 6 \(node state\) is double 1x1; it must be a cell array of at least four cells: counts, sums, means and offsets\.> levelsplitmanycap (1, 1, 1, 1, 1, 1)
%!error <argument 6 \(node state\), cell 1 \(counts\) is Inf; each node count must be a number whose whole part fits> levelsplitmanycap (1, 1, 1, 1, 1, {Inf, 1, 1, 0})
%!error <argument 2 \(sorted points\) is 1500000000; each point number must name a point with targets and a node number: at least 1 and below 2> levelsplitmanycap (1, 1.5e9, 1, 1, 1, {1, 1, 1, 0})
