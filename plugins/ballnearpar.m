% BALLNEARPAR  BALLNEAR with the test points shared among threads.
%   [I, D] = BALLNEARPAR(X, TESTX, K, PIVOTS, RADIUS, JUMPINDEX, KIDS) returns
%   exactly what BALLNEAR returns for the same arguments, bit for bit, at
%   any number of threads: the tree positions I (K-by-NT) and distances D
%   (K-by-NT) of the K training points nearest to every column of TESTX,
%   nearest in row 1. X must be the training matrix in tree order,
%   data(:, ORDER), as BALLGROW returned it.
%
%   The searches of the test points are independent, each writing only its
%   own columns of I and D, and are shared among a team of threads: each
%   thread takes small stretches of the searches (in an order that keeps
%   neighbouring test points together) as it finishes the last, a thread
%   done with its own share taking from the others', and each has a node
%   stack and a candidate heap of its own. The team has one thread per
%   processor (read at every call), or as many as OMP_NUM_THREADS asks for
%   (read at every call), but never more threads than test points, nor than
%   the searches' work pays for, nor than its fair share of the processors
%   when the call starts; where fewer threads can be made, those share the
%   searches. The stacks and heaps are made before any search, for the
%   threads they fit: where not all can be had, the threads whose storage
%   there is search, down to the calling thread; when not even its storage
%   can be had the call ends with "Out of Memory!" and no search runs. Each
%   thread's storage is small: a node stack as deep as the tree and a heap
%   of min(K, N) candidates.
%
%   Arguments, outcomes, tie rules and messages are those of BALLNEAR:
%   K <= 0 gives 0-by-NT results; with fewer than K candidates the nearest
%   fills the first rows; with no candidate at all every row holds
%   position 0 and distance Inf; a third result is an empty matrix; the
%   tree fields are refused unless they fit X, form a tree below the root
%   and split the positions 1 to N between the children of every node as
%   BALLGROW splits them; "Out of Memory!" when working storage cannot be
%   had, and before any result is made when the results would be larger
%   than the machine's physical memory.
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result." Every thread stops within a look.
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
%!error <argument 2 \(testx\) is double 2x1; it must have as many rows as argument 1 \(x\): 1\.> ballnearpar (1, [1; 1], 1, 1, 0, [1; 1], [-1; -1])
%!error <argument 6 \(jumpindex\) holds 2 at element 2; each position must name a column of x: at least 1 and below 2> ballnearpar (1, 1, 1, 1, 0, [1; 2], [-1; -1])
