% PAIRGAPPAR  Squared Euclidean distances of chosen column pairs, threaded.
%   D = PAIRGAPPAR(X, A, B) returns exactly what PAIRGAP(X, A, B) returns,
%   bit for bit, with the same shapes, results and messages; the loop over
%   the pairs is shared among threads, each taking small stretches of pairs
%   as it finishes the last (a thread done with its own share takes from the
%   others'). The squared norms of the columns are computed first, on the
%   calling thread.
%
%   X     D-by-N double, one point per column; only the real part is read.
%   A, B  doubles with M elements each, 1-based column numbers (a value is
%         truncated toward zero after 1 is subtracted: 2.9 names column 2).
%   D     1-by-M double row.
%
%   Threads: one per processor (read at every call), or as many as the
%   environment variable OMP_NUM_THREADS asks for, but a team never has
%   more threads than pairs, nor than the work pays for (about 2^17
%   operations a thread, a pair costing D + 16: 2,000 pairs of 50 rows run
%   on the calling thread), nor than its fair share of the processors when
%   the call starts. Where fewer threads can be made, those share the
%   pairs, down to the calling thread alone; the plug-in keeps its threads
%   waiting between calls, spinning no longer than the last call took.
%
%   A pair of equal columns gives exactly 0; results are not clamped at zero;
%   NaN in a column makes its distances NaN. Bad arguments are refused with
%   the messages that PAIRGAP uses.
%
%   Precision, as for PAIRGAP: the error grows with the squared lengths of
%   the columns (up to about 4 * eps * max (|x|^2, |y|^2)), so data far from
%   the origin lose digits: squared distances near 1 are off by up to about
%   0.13 at an offset of 1e7 in 2-D. Centre the data first (X - mean (X, 2)); HELP
%   PAIRGAP gives the measured numbers.
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result." Every thread stops within a look.
%
%   See also: PAIRGAP.

%!shared X
%! X = [0 3 6; 0 4 8];
%!assert (pairgappar (X, [1 2 3], [3; 1; 3]), [100 25 0])
%!assert (pairgappar (X, [2.9 0.5], [1 3]), [25 100])
%!assert (size (pairgappar (X, [], [])), [1 0])
%!test
%! Y = randn (33, 500);
%! a = randi (500, 1, 100001); b = randi (500, 1, 100001);
%! assert (isequal (pairgappar (Y, a, b), pairgap (Y, a, b)));
%!error <Exactly three input arguments required.> pairgappar (1, 2)
%!error <Input array must be of type double.> pairgappar (single ([0 1]), 1, 2)
%!error <Both index vectors must have identical length!> pairgappar ([0 1], 1, [1 2])
%!error <argument 3 \(b\) is int16 1x1; it must be a full \(not sparse\) double array\.> pairgappar ([0 1], 1, int16 (2))
%!error <argument 3 \(b\) is 3; each value must name a column of X: at least 1 and below 3 \(the number of columns of X plus 1\)\.> pairgappar ([0 1], 1, 3)
%!error <argument 2 \(a\) holds Inf at element 3; each value must name a column of X> pairgappar ([0 1], [1 2 Inf], [1 1 1])
