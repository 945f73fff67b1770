% WEIGHTEDPAIRSUM  Weighted sum of squared distances over all column pairs.
%   L = WEIGHTEDPAIRSUM(A, B, W, S, V) returns the scalar
%
%     L = S(1) * sum_i sum_j V(i) * W(j,i) * |A(:,i) - B(:,j)|^2
%
%   over every column i of A and every column j of B.
%
%   A     D-by-NA double.   B  D-by-NB double (the same D).
%   W     double with at least NA*NB elements, read as an NB-by-NA matrix:
%         W(j,i) weighs column i of A against column j of B.
%   S     double with at least one element; its first element scales L.
%   V     double with at least NA elements: V(i) weighs every pair that
%         involves column i of A.
%   L     1-by-1 double, made whatever the number of results asked for.
%   Only the real parts are read; arguments after the fifth are ignored.
%
%   Rounding, the same on every machine: one running sum from 0, over i,
%   then j, then the coordinates k, each term ((A(k,i) - B(k,j))^2 * V(i))
%   * W(j,i) multiplied in that order and added as it comes (no partial
%   sums per pair); the total is then multiplied by S(1). With NA = 0,
%   NB = 0 or D = 0, L is 0 * S(1) (NaN for an infinite or NaN scale).
%   A zero weight drops the pairs it weighs (finite data); a pair of equal
%   columns adds 0.
%
%   Refused, with these messages, each naming the argument by position and
%   name and saying what it is (class and size):
%     fewer than five arguments   "Five input arguments required: A, B, W,
%                                  s and v (got 4)."
%     one of the five not a full double array
%                                 "argument 4 (s) is int32 1x1; it must be a
%                                  full (not sparse) double array."
%     B and A differ in rows      "argument 2 (B) is double 1x2; it must have
%                                  as many rows as argument 1 (A): 2."
%     W shorter than NA*NB        "argument 3 (W) is double 1x3; it must hold
%                                  a weight for every pair of a column of A
%                                  and a column of B: at least 4 elements."
%     V shorter than NA           "argument 5 (v) is double 1x1; it must hold
%                                  a weight for every column of A: at least
%                                  2 elements."
%     S empty                     "argument 4 (s) is double 0x0; it must hold
%                                  at least one element."
%     a size of 2^31 or more      "argument 1 (A) is double 2147483648x0; its
%                                  rows and its columns ... must each number
%                                  below 2^31."
%
%   Runs on the calling thread.
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result."
%
%   See also: PAIRGAP.

%!shared A, B
%! A = [0 1; 0 0];   % points (0,0), (1,0)
%! B = [0 3; 2 0];   % points (0,2), (3,0): distances 4, 9 from A(:,1); 5, 4 from A(:,2)
%!assert (weightedpairsum (A, B, ones (2), 1, [1 1]), 22)
%!assert (weightedpairsum (A, B, [1 2 3 0], 0.5, [1; 10]), 86)
%!assert (weightedpairsum (A, B, ones (2), 1, [0 1]), 9)
%!assert (weightedpairsum (A, A, ones (2), 1, [1 1]), 2)
%!assert (weightedpairsum (zeros (2, 0), B, [], 3, []), 0)
%!assert (isnan (weightedpairsum (zeros (2, 0), B, [], Inf, [])))
%!test
%! X = randn (5, 30); Y = randn (5, 20); W = rand (20, 30); v = rand (1, 30);
%! D = sum (X .^ 2, 1) + sum (Y .^ 2, 1)' - 2 * (Y' * X);   % D(j,i) = |X_i - Y_j|^2
%! assert (weightedpairsum (X, Y, W, 2, v), 2 * sum (sum (W .* D .* v)), -1e-12);
%!error <Five input arguments required: A, B, W, s and v \(got 4\)\.> weightedpairsum (A, B, 1, 1)
%!error <argument 4 \(s\) is int32 1x1; it must be a full \(not sparse\) double array\.> weightedpairsum (A, B, ones (2), int32 (1), [1 1])
%!error <argument 2 \(B\) is sparse double 2x2; it must be a full \(not sparse\) double array\.> weightedpairsum (A, sparse (B), ones (2), 1, [1 1])
%!error <argument 2 \(B\) is double 1x2; it must have as many rows as argument 1 \(A\): 2\.> weightedpairsum (A, B(1, :), ones (2), 1, [1 1])
%!error <argument 3 \(W\) is double 1x3; it must hold a weight for every pair of a column of A and a column of B: at least 4 elements\.> weightedpairsum (A, B, ones (1, 3), 1, [1 1])
%!error <argument 5 \(v\) is double 1x1; it must hold a weight for every column of A: at least 2 elements\.> weightedpairsum (A, B, ones (2), 1, 1)
%!error <argument 4 \(s\) is double 0x0; it must hold at least one element\.> weightedpairsum (A, B, ones (2), [], [1 1])
