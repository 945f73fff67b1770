% OVERSHOOTALT  Sums of positive excesses over thresholds, one value column per column of X.
%   S = OVERSHOOTALT(X, V, I) returns the 1-by-N row S with
%
%     S(i) = sum over j = 1..M and r = 1..D of max(V(r, i) - X(I(j), i), 0)
%
%   for the Q-by-N matrix X, the D-by-N matrix V and the M row numbers I:
%   column i of V is measured against every threshold X(I(j), i) picked
%   from column i of X. Only values strictly above their threshold add.
%
%   X   Q-by-N double, the thresholds; only the real part is read.
%   V   D-by-N double, one value column per column of X.
%   I   double with M elements, any shape, read in linear order: 1-based row
%       numbers of X (truncated toward zero after 1 is subtracted: 2.9
%       names row 2).
%   S   1-by-N double.
%
%   Order of additions: each S(i) is one chain, positions j in order, then
%   the rows of V(:, i) in order, every excess folded in as
%   S(i) = (S(i) - h) + v, as OVERSHOOT folds them.
%
%   A value equal to its threshold, a NaN value and a NaN threshold add
%   nothing. M = 0 or D = 0 gives zeros; N = 0 gives a 1-by-0 row. Up to
%   three results may be requested and pass the checks, but only S is made
%   (the host then reports the second as undefined). Bad arguments are
%   refused with the messages of OVERSHOOT (the column count of V must
%   equal that of X).
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result." It looks between columns of X.
%
%   See also: OVERSHOOT.

%!assert (overshootalt ([1 2; 3 4], [2 5; 0 1], [1 2]), [1 4])
%!assert (overshootalt ([1 2; 3 4], [2 5; 0 1], [1.5; 0.5]), [2 6])
%!assert (overshootalt ([1 NaN], [1 5; 3 5], 1), [2 0])
%!assert (overshootalt (ones (2, 2), zeros (2, 2), []), [0 0])
%!assert (size (overshootalt (ones (2, 0), zeros (3, 0), 1)), [1 0])
%!test
%! % Column i alone is overshoot with column i of V repeated for every row
%! % number: the same chain of additions, bit for bit.
%! X = randn (20, 30); V = randn (15, 30); I = randi (20, 3, 4);
%! S = overshootalt (X, V, I);
%! for i = 1:30
%!   assert (isequal (S(i), overshoot (X(:, i), repmat (V(:, i), 1, 12), I)));
%! end
%!error <Three input arguments required.> overshootalt (1, 2, 3, 4)
%!error <Input array must be of type double.> overshootalt (int16 (1), 1, 1)
%!error <2nd dimension of 2nd vector must equal 1st dimension of 1st input> overshootalt ([1 2], 1, 1)
%!error <argument 2 \(V\) is single 1x1; it must be a full \(not sparse\) double array\.> overshootalt (1, single (1), 1)
%!error <argument 3 \(I\) is NaN; each row number must name a row of X> overshootalt ([1 2], [1 2], NaN)
