% SPREADDIAG  Sums of squared coordinate differences of pairs, on a diagonal.
%   S = SPREADDIAG(X, A, B) returns the D-by-D matrix whose diagonal is
%
%     S(j,j) = sum_i (X(j,A(i)) - X(j,B(i)))^2
%
%   over the M pairs (A(i), B(i)), and whose other elements are all zero:
%   the diagonal of SPREADFULL(X, A, B), bit for bit.
%
%   X     D-by-N double, one point per column; only the real part is read.
%   A, B  doubles with M elements each, of any shape, read in linear order:
%         1-based column numbers. A value is truncated toward zero after 1 is
%         subtracted, so 2.9 names column 2 and 0.5 names column 1.
%   S     D-by-D double. With M = 0 it is all zero; with D = 0 it is 0-by-0.
%
%   Rounding: each S(j,j) starts from 0 and adds the pairs' squares in their
%   order, square first, then the add. A NaN coordinate j in a pair's
%   difference makes S(j,j) NaN and nothing else.
%
%   Refused, with these messages:
%     wrong argument count     "Exactly three input arguments required."
%     more than one result     "Too many output arguments."
%     X not double             "Input array must be of type double."
%     numel(A) ~= numel(B)     "Hey Tarvik! Both index vectors must have same
%                               length!"
%   then with messages that name the argument, by position and name, and
%   say what it is (class and size) or what it holds and where:
%     X, A or B sparse, A or B not double
%                              "argument 2 (a) is int32 1x1; it must be a
%                               full (not sparse) double array."
%     a size of 2^31 or more   "argument 1 (X) is double 2147483648x0; its
%                               rows and its columns ... must each number
%                               below 2^31."
%     S (D*D doubles, D the rows of X) larger than the machine's physical
%     memory, as from an X of many rows and few columns
%                              "argument 1 (X) is double 60000x0; the d-by-d
%                               result, d its rows, would take 28.8 GB, more
%                               than this machine's memory (25.3 GB)."
%     an index value naming no column of X (NaN, Inf, 0 or below, N + 1 or
%     above); the first in pair order, A(I) before B(I)
%                              "argument 3 (b) holds 5 at element 2; each
%                               value must name a column of X: at least 1
%                               and below N + 1 ..."
%
%   Runs on the calling thread.
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result."
%
%   See also: SPREADFULL, SPREADWEIGHTED.

%!shared X
%! X = [0 1 3; 0 2 1];
%!assert (spreaddiag (X, [2 3], [1 1]), [10 0; 0 5])
%!assert (spreaddiag (X, [2.9 0.5], [1.5; 3]), [10 0; 0 5])
%!assert (spreaddiag (X, zeros (1, 0), zeros (0, 1)), zeros (2))
%!assert (spreaddiag (zeros (0, 3), 1, 2), zeros (0))
%!test
%! Y = randn (9, 40);
%! a = randi (40, 1, 300); b = randi (40, 1, 300);
%! S = spreadfull (Y, a, b);
%! assert (isequal (spreaddiag (Y, a, b), diag (diag (S))));
%!test
%! S = spreaddiag ([0 0; 0 NaN; 0 1], 1, 2);
%! assert (S(1, 1), 0); assert (isnan (S(2, 2))); assert (S(3, 3), 1);
%! assert (S(! eye (3)), zeros (6, 1));
%!error <Exactly three input arguments required.> spreaddiag (1, 2, 3, 4)
%!error <Too many output arguments.> [S, T] = spreaddiag (X, 1, 2)
%!error <Input array must be of type double.> spreaddiag ({X}, 1, 2)
%!error <Hey Tarvik! Both index vectors must have same length!> spreaddiag (X, [1 2], 1)
%!error <argument 2 \(a\) is sparse double 1x1; it must be a full \(not sparse\) double array\.> spreaddiag (X, sparse (1), 2)
%!error <argument 3 \(b\) is single 1x1; it must be a full \(not sparse\) double array\.> spreaddiag (X, 1, single (2))
%!error <argument 2 \(a\) is 0; each value must name a column of X: at least 1 and below> spreaddiag (X, 0, 1)
