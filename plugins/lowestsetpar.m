% LOWESTSETPAR  The k smallest values of every column, threaded.
%   [V, R] = LOWESTSETPAR(X, K) returns exactly what LOWESTSET(X, K)
%   returns, bit for bit, with the same shapes, ties, NaN rule and messages;
%   the columns of X are shared among threads, each taking small stretches
%   of columns as it finishes the last (a thread done with its own share
%   takes from the others'). Checks, the results and the host's inf are
%   made on the calling thread before the threads start.
%
%   X   R-by-N double; K a double, truncated toward zero.
%   V   K-by-N double, each column ascending, Inf in unfilled slots.
%   R   K-by-N double, 1-based row numbers, 0 in unfilled slots.
%
%   Threads: one per processor (read at every call), or as many as the
%   environment variable OMP_NUM_THREADS asks for, but never more threads
%   than columns, nor than the work pays for (about 2^17 operations a
%   thread, a column costing R + K), nor than its fair share of the
%   processors when the call starts. Where fewer threads can be made, those
%   share the columns; where none, the calling thread does every column.
%   The plug-in keeps its threads waiting between calls, spinning no longer
%   than the last call took.
%
%   See also: LOWESTSET.

%!test
%! [V, R] = lowestsetpar ([5 1 4 NaN; 3 1 1 2; 3 1 3 Inf; 9 7 2 -Inf], 2);
%! assert (V, [3 1 1 -Inf; 3 1 2 2]);
%! assert (R, [3 2 2 4; 2 1 4 2]);
%!test
%! X = round (randn (500, 333) * 3);
%! X(randi (numel (X), 1, 100)) = NaN;
%! [V, R] = lowestsetpar (X, 12);
%! [V1, R1] = lowestset (X, 12);
%! assert (isequal (V, V1) && isequal (R, R1));
%!test
%! [V, R] = lowestsetpar (zeros (3, 0), 2);
%! assert (size (V), [2 0]);
%! [V, R] = lowestsetpar (ones (3, 2), 0);
%! assert (size (R), [0 2]);
%!error <Two input arguments required.> lowestsetpar (1, 2, 3)
%!error <Too many output arguments.> [a, b, c] = lowestsetpar (1, 1)
%!error <Input array must be of type double.> lowestsetpar (int32 (1), 1)
%!error <argument 2 \(k\) holds -3 at element 1; it must not be negative\.> lowestsetpar (1, [-3 1])
