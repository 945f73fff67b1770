% SPREADFULL  Sum of the outer products of pair differences.
%   S = SPREADFULL(X, A, B) returns the D-by-D matrix
%
%     S = sum_i (X(:,A(i)) - X(:,B(i))) * (X(:,A(i)) - X(:,B(i)))'
%
%   over the M pairs (A(i), B(i)): the second-moment matrix of the pairs'
%   difference vectors. S is exactly symmetric.
%
%   X     D-by-N double, one point per column; only the real part is read.
%   A, B  doubles with M elements each, of any shape, read in linear order:
%         1-based column numbers. A value is truncated toward zero after 1 is
%         subtracted, so 2.9 names column 2 and 0.5 names column 1.
%   S     D-by-D double. With M = 0 it is all zero; with D = 0 it is 0-by-0.
%
%   Rounding, the same on every machine: with v_i the difference vector of
%   pair i, each element S(r,k) with r <= k is summed over the pairs in
%   their order, S(r,k) = v_i(k)*v_i(r) + S(r,k), the product rounded before
%   the add (never fused); the lower triangle is a copy of the upper one.
%   A pair of equal columns adds nothing (finite data); a repeated pair adds
%   once per occurrence. A NaN coordinate j in a pair's difference makes row
%   and column j of S NaN.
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
%   See also: SPREADDIAG, SPREADWEIGHTED.

%!shared X
%! X = [0 1 3; 0 2 1];   % points (0,0), (1,2), (3,1)
%!assert (spreadfull (X, [2 3], [1 1]), [10 5; 5 5])
%!assert (spreadfull (X, [2.9 0.5 2], [1.5; 3; 2]), [10 5; 5 5])
%!assert (spreadfull (X, [], []), zeros (2))
%!assert (spreadfull (zeros (0, 3), [1 2], [3 1]), zeros (0))
%!assert (spreadfull (X + 7i, 2, 1), [1 2; 2 4])
%!test
%! Y = randn (7, 50);
%! a = randi (50, 1, 400); b = randi (50, 1, 400);
%! V = Y(:, a) - Y(:, b);
%! S = spreadfull (Y, a, b);
%! % Relative to the largest entry: an entry off the diagonal near 0 is a
%! % sum of terms of both signs, whose other orders differ relatively by
%! % far more than 1e-12.
%! E = V * V';
%! assert (S, E, 1e-12 * max (abs (E(:))));
%! assert (isequal (S, S'));
%!test
%! S = spreadfull ([0 0; 0 NaN; 0 0], 1, 2);
%! assert (isnan (S(2, :)) & isnan (S(:, 2))', true (1, 3));
%! assert (S([1 3], [1 3]), zeros (2));
%!error <Exactly three input arguments required.> spreadfull (1, 2)
%!error <Too many output arguments.> [S, T] = spreadfull (X, 1, 2)
%!error <Input array must be of type double.> spreadfull (single (X), 1, 2)
%!error <Hey Tarvik! Both index vectors must have same length!> spreadfull (X, 1, [1 2])
%!error <argument 1 \(X\) is sparse double [0-9]+x[0-9]+; it must be a full \(not sparse\) double array\.> spreadfull (sparse (X), 1, 2)
%!error <argument 2 \(a\) is int32 1x1; it must be a full \(not sparse\) double array\.> spreadfull (X, int32 (1), 2)
%!error <argument 3 \(b\) holds 4 at element 2; each value must name a column of X: at least 1 and below> spreadfull (X, [1 1], [2 4])
