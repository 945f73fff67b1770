% OVERSHOOT  Sums of positive excesses over thresholds, one value column per row number.
%   S = OVERSHOOT(X, V, I) returns the 1-by-N row S with
%
%     S(i) = sum over j = 1..M and r = 1..D of max(V(r, j) - X(I(j), i), 0)
%
%   for the Q-by-N matrix X, the D-by-M matrix V and the M row numbers I:
%   column j of V is measured against the threshold X(I(j), i) picked from
%   column i of X. Only values strictly above their threshold add.
%
%   X   Q-by-N double, the thresholds; only the real part is read.
%   V   D-by-M double, one value column per element of I.
%   I   double with M elements, any shape, read in linear order: 1-based row
%       numbers of X. A value is truncated toward zero after 1 is
%       subtracted, so 2.9 names row 2 and 0.5 names row 1.
%   S   1-by-N double.
%
%   Order of additions: each S(i) is one chain, positions j in order, then
%   the rows of V(:, j) in order, every excess folded in as
%   S(i) = (S(i) - h) + v; no other grouping is used, so results do not
%   depend on the machine or on how many columns of X share a vector pass.
%   This rounds differently from summing max(v - h, 0), in the last bits.
%
%   A value equal to its threshold, a NaN value and a NaN threshold add
%   nothing; an infinite value above a finite threshold, or a finite value
%   above a threshold of -Inf, makes S(i) Inf. M = 0 (V must then have no
%   columns) or D = 0 gives zeros; N = 0 gives a 1-by-0 row. Up to three
%   results may be requested and pass the checks, but only S is made: the
%   host then reports the second as undefined.
%
%   Refused, with these messages:
%     wrong argument count     "Three input arguments required."
%     more than 3 results      "Too many output arguments."
%     X not double             "Input array must be of type double."
%     columns of V ~= numel(I) "2nd dimension of 2nd vector must equal 1st
%                               dimension of 1st input"
%   then with messages that name the argument, by position and name, and
%   say what it is (class and size) or what it holds and where:
%     X, V or I sparse, V or I not double
%                              "argument 3 (I) is int32 1x2; it must be a
%                               full (not sparse) double array."
%     a size of 2^31 or more   "argument 1 (X) is double 2147483648x0; its
%                               rows and its columns ... must each number
%                               below 2^31."
%     a row number naming no row of X (NaN, Inf, 0 or below, Q + 1 or
%     above; any row number when Q = 0, also when N = 0), the first in I
%                              "argument 3 (I) holds 3 at element 2; each row
%                               number must name a row of X: at least 1 and
%                               below Q + 1 ..."
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result." It looks between columns of X.
%
%   See also: OVERSHOOTALT.

%!assert (overshoot ([1; 5], [6 3; 4 0], [2 1]), 3)
%!assert (overshoot ([1 0; 5 2], [6 3; 4 0], [2; 1.9]), [3 9])
%!assert (overshoot ([1 2], [2 1; 2 1], [1 1]), [2 0])
%!assert (overshoot ([1 2] + 3i, [2 1; 2 1], [1 1]), [2 0])
%!assert (overshoot ([NaN 1], [5 NaN Inf]', 1), [0 Inf])
%!assert (overshoot (ones (2, 3), zeros (4, 0), []), [0 0 0])
%!assert (overshoot (ones (2, 3), zeros (0, 2), [1 2]), [0 0 0])
%!assert (size (overshoot (ones (2, 0), [1 2], [1 2])), [1 0])
%!test
%! X = randn (20, 30); V = randn (15, 40); I = randi (20, 1, 40);
%! S = zeros (1, 30);
%! for i = 1:30
%!   for j = 1:40
%!     h = X(I(j), i);
%!     for r = 1:15
%!       if (V(r, j) > h)
%!         S(i) = (S(i) - h) + V(r, j);
%!       end
%!     end
%!   end
%! end
%! assert (isequal (overshoot (X, V, I), S));
%!error <Three input arguments required.> overshoot (1, 2)
%!error <Too many output arguments.> [a, b, c, d] = overshoot (1, 1, 1)
%!error <Input array must be of type double.> overshoot (single (1), 1, 1)
%!error <2nd dimension of 2nd vector must equal 1st dimension of 1st input> overshoot (1, [1 2], 1)
%!error <argument 2 \(V\) is sparse double 1x1; it must be a full \(not sparse\) double array\.> overshoot (1, sparse (1), 1)
%!error <argument 3 \(I\) is int32 1x1; it must be a full \(not sparse\) double array\.> overshoot (1, 1, int32 (1))
%!error <argument 3 \(I\) is 3; each row number must name a row of X: at least 1 and below 3 \(the number of rows of X plus 1\)\.> overshoot ([1; 2], 1, 3)
%!error <argument 3 \(I\) is 1; each row number must name a row of X: at least 1 and below 1 > overshoot (zeros (0, 1), 1, 1)
%!error <argument 3 \(I\) holds 0 at element 2; each row number must name a row of X> overshoot ([1; 2], [1 1], [2 0])
