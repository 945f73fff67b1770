% PAIRGAP  Squared Euclidean distances of chosen column pairs.
%   D = PAIRGAP(X, A, B) returns the 1-by-M row D with D(J) the squared
%   distance between columns A(J) and B(J) of the D-by-N matrix X. No square
%   root is taken and no N-by-N matrix is formed: the squared norm of every
%   column is computed once, and each pair costs one inner product,
%   D(J) = ((|x|^2 + |y|^2) - x'*y) - x'*y.
%
%   X     D-by-N double, one point per column; only the real part is read.
%   A, B  doubles with M elements each, of any shape, read in linear order:
%         1-based column numbers. A value is truncated toward zero after 1 is
%         subtracted, so 2.9 names column 2 and 0.5 names column 1.
%   D     1-by-M double row, whatever the shapes of A and B.
%
%   Nothing else is left for the caller to ensure: every argument that
%   would make the kernel read outside X is refused (see below).
%
%   Results: a pair of equal columns gives exactly 0. Two distinct but nearly
%   equal columns can give a tiny negative value by cancellation; results are
%   not clamped at zero. A NaN in a column makes every distance involving that
%   column NaN; infinite entries give NaN or Inf as IEEE arithmetic does.
%   With M = 0, D is 1-by-0; with D = 0 rows, every distance is 0.
%
%   Precision: D(J) is formed from squared norms, so its rounding error
%   grows with the squared lengths of the two columns, not with their
%   distance: it stays below about 4 * eps * max (|x|^2, |y|^2). Data far
%   from the origin lose digits. The three pairs of X = [0 1 0.3; 0 0.4
%   0.2], A = [1 1 2], B = [2 3 3], at squared distances [1.16 0.13 0.53],
%   come out as [1.1602 0.1299 0.5303] with 1e6 added to every coordinate
%   and as [1.1875 0.125 0.5625] with 1e7 added; for 16-D normal points
%   (RANDN (16, 2000)) the largest error over 20000 random pairs is 1.1e-6
%   at an offset of 1e4, 0.009 at 1e6 and 1.1 to 1.2 at 1e7. The cure is
%   to centre the data first, PAIRGAP (X - mean (X, 2), A, B): a shift
%   changes no distance, and the error then follows the spread of the data
%   (the three pairs at 1e7, centred: off by at most 6e-10, less than the
%   spacing of the coordinates near 1e7, 1.9e-9).
%
%   Refused, with these messages:
%     wrong argument count     "Exactly three input arguments required."
%     X not double             "Input array must be of type double."
%     numel(A) ~= numel(B)     "Both index vectors must have identical length!"
%   then with messages that name the argument, by position and name, and
%   say what it is (class and size) or what it holds and where:
%     X, A or B sparse, A or B not double
%                              "argument 2 (a) is int32 1x1; it must be a
%                               full (not sparse) double array."
%     a size of 2^31 or more   "argument 1 (X) is double 2147483648x0; its
%                               rows and its columns ... must each number
%                               below 2^31."
%     an index value naming no column of X (NaN, Inf, 0 or below, N + 1 or
%     above); the first in pair order, A(J) before B(J)
%                              "argument 3 (b) holds 5 at element 2; each
%                               value must name a column of X: at least 1
%                               and below N + 1 ..."
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result."
%
%   See also: PAIRGAPPAR.

%!shared X
%! X = [0 3 6; 0 4 8];
%!assert (pairgap (X, 1, 2), 25)
%!assert (pairgap (X, [1 2 3], [3; 1; 3]), [100 25 0])
%!assert (pairgap (X, [2.9 0.5], [1 3]), [25 100])
%!assert (size (pairgap (X, [], zeros (0, 3))), [1 0])
%!assert (pairgap (zeros (0, 4), [1 2], [3 4]), [0 0])
%!assert (pairgap (X + 7i, 1, 2), 25)
%!test
%! Y = randn (50, 200);
%! a = randi (200, 1, 1000); b = randi (200, 1, 1000);
%! assert (pairgap (Y, a, b), sum ((Y(:, a) - Y(:, b)) .^ 2, 1), -1e-12);
%! assert (pairgap (Y, a, a), zeros (1, 1000));
%!test
%! % The precision example above: far from the origin, then centred.
%! X = [0 1 0.3; 0 0.4 0.2] + 1e7;
%! assert (pairgap (X, [1 1 2], [2 3 3]), [1.1875 0.125 0.5625]);
%! assert (pairgap (X - mean (X, 2), [1 1 2], [2 3 3]), [1.16 0.13 0.53], 6e-10);
%!test
%! D = pairgap ([0 NaN; 0 1], [1 2], [1 1]);
%! assert (D(1), 0); assert (isnan (D(2)));
%!error <Exactly three input arguments required.> pairgap (1, 2)
%!error <Exactly three input arguments required.> pairgap (single (1), 1, 1, 1)
%!error <Input array must be of type double.> pairgap (single ([0 1]), 1, 2)
%!error <Input array must be of type double.> pairgap (int32 ([0 1]), 1, [1 2])
%!error <Both index vectors must have identical length!> pairgap ([0 1], 1, [1 2])
%!error <argument 1 \(X\) is sparse double 1x2; it must be a full \(not sparse\) double array\.> pairgap (sparse ([0 1]), 1, 2)
%!error <argument 2 \(a\) is int32 1x1; it must be a full \(not sparse\) double array\.> pairgap ([0 1], int32 (1), 2)
%!error <argument 3 \(b\) is cell 1x1; it must be a full \(not sparse\) double array\.> pairgap ([0 1], 1, {2})
%!error <argument 2 \(a\) is function_handle 1x1; it must be a full \(not sparse\) double array\.> pairgap ([0 1], @sin, 2)
%!error <argument 3 \(b\) is 3; each value must name a column of X: at least 1 and below 3 \(the number of columns of X plus 1\)\.> pairgap ([0 1], 1, 3)
%!error <argument 2 \(a\) is 0; each value must name a column of X> pairgap ([0 1], 0, 1)
%!error <argument 2 \(a\) holds NaN at element 2; each value must name a column of X> pairgap ([0 1], [1 NaN], [2 2])
%!error <argument 3 \(b\) holds -Inf at element 2; each value must name a column of X> pairgap ([0 1], [1 2], [2 -Inf])
