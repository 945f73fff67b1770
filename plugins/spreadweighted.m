% SPREADWEIGHTED  Weighted sum of the outer products of pair differences.
%   S = SPREADWEIGHTED(X, A, B, W) returns the D-by-D matrix
%
%     S = sum_i W(i) * (X(:,A(i)) - X(:,B(i))) * (X(:,A(i)) - X(:,B(i)))'
%
%   over the M pairs (A(i), B(i)). S is exactly symmetric.
%
%   X     D-by-N double, one point per column; only the real part is read.
%   A, B  doubles with M elements each, of any shape, read in linear order:
%         1-based column numbers. A value is truncated toward zero after 1 is
%         subtracted, so 2.9 names column 2 and 0.5 names column 1.
%   W     double with M elements, any shape: the weight of each pair. Any
%         value is accepted; negative weights may make S indefinite.
%   S     D-by-D double. With M = 0 it is all zero; with D = 0 it is 0-by-0.
%
%   Rounding, the same on every machine: with v_i the difference vector of
%   pair i, each element S(r,k) with r <= k is summed over the pairs in
%   their order, S(r,k) = (v_i(k)*v_i(r))*W(i) + S(r,k), each product rounded
%   before the next operation (never fused); the lower triangle is a copy of
%   the upper one. With every weight 1 the result is SPREADFULL's, bit for
%   bit; a weight of 0 removes its pair (finite data). A NaN weight makes
%   every element NaN; a NaN coordinate j makes row and column j NaN.
%
%   Refused, with these messages:
%     wrong argument count     "Exactly four input arguments required."
%     more than one result     "Too many output arguments."
%     X not double             "Input array must be of type double."
%     numel(A) ~= numel(B)     "Hey Tarvik! Both index vectors must have same
%                               length!"
%     numel(W) ~= numel(A)     "Hey Tarvik! Weight  vector must have same
%                               length as index vectors!"
%   then with messages that name the argument, by position and name, and
%   say what it is (class and size) or what it holds and where:
%     X, A, B or W sparse, A, B or W not double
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
%   See also: SPREADFULL, SPREADDIAG.

%!shared X
%! X = [0 1 3; 0 2 1];
%!assert (spreadweighted (X, [2 3], [1 1], [2 -1]), [-7 1; 1 7])
%!assert (spreadweighted (X, [2 3], [1 1], [1 0]), [1 2; 2 4])
%!assert (spreadweighted (X, [], [], []), zeros (2))
%!assert (spreadweighted (zeros (0, 3), 1, 2, 5), zeros (0))
%!test
%! Y = randn (11, 60);
%! a = randi (60, 1, 500); b = randi (60, 1, 500); w = rand (1, 500);
%! V = Y(:, a) - Y(:, b);
%! % Off the diagonal, sums of terms of both signs can come near 0, where
%! % another order of the same sum differs relatively by far more than
%! % 1e-12 (about one random draw in 150): the bound is on the scale
%! % of the largest entry.
%! E = V * diag (w) * V';
%! assert (spreadweighted (Y, a, b, w), E, 1e-12 * max (abs (E(:))));
%! assert (isequal (spreadweighted (Y, a, b, ones (500, 1)), spreadfull (Y, a, b)));
%!assert (all (isnan (spreadweighted (X, [2 3], [1 1], [1 NaN])(:))))
%!error <Exactly four input arguments required.> spreadweighted (X, 1, 2)
%!error <Too many output arguments.> [S, T] = spreadweighted (X, 1, 2, 1)
%!error <Input array must be of type double.> spreadweighted (int32 (X), 1, 2, 1)
%!error <Hey Tarvik! Both index vectors must have same length!> spreadweighted (X, 1, [1 2], 1)
%!error <Hey Tarvik! Weight  vector must have same length as index vectors!> spreadweighted (X, 1, 2, [1 2])
%!error <argument 4 \(w\) is sparse double 1x1; it must be a full \(not sparse\) double array\.> spreadweighted (X, 1, 2, sparse (1))
%!error <argument 2 \(a\) is char 1x1; it must be a full \(not sparse\) double array\.> spreadweighted (X, "a", 2, 1)
%!error <argument 4 \(w\) is single 1x1; it must be a full \(not sparse\) double array\.> spreadweighted (X, 1, 2, single (1))
%!error <argument 3 \(b\) is NaN; each value must name a column of X> spreadweighted (X, 1, NaN, 1)
