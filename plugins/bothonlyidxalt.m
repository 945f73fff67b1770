% BOTHONLYIDXALT  BOTHONLYIDX for two pairs against one vector, in one pass.
%   [N1, G1, T1, N2, G2, T2] = BOTHONLYIDXALT(P, Q1, S1, Q2, S2) returns
%   [N1, G1, T1] = BOTHONLYIDX(P, Q1, S1) and [N2, G2, T2] =
%   BOTHONLYIDX(P, Q2, S2), with both pairs handled at every position of one
%   pass over P, the first pair first. The pairs share only P.
%
%   P        double, any shape. Only the real part is read.
%   Q1, Q2   double, each with as many elements as P.
%   S1, S2   double, ascending.
%   N1, T1, N2, T2  rows of 1-based positions; G1, G2 rows in the order of
%            S1, S2. Where NaN and ties go: see BOTHONLYIDX.
%   All six results are computed whatever number is requested.
%
%   Refused, with these messages:
%     wrong argument count     "Five input arguments required: P, Q1, S1, Q2
%                               and S2 (got 3)."
%     more than 6 results      "Too many output arguments."
%     P not double             "Input array must be of type double."
%     numel (Q1) ~= numel (P)  "First two vectors must have equal length."
%     numel (Q2) ~= numel (P)  "First and third vectors must have equal length."
%   then with messages that name the argument, by position and name, and
%   say what it is (class and size):
%     any argument sparse, Q1, S1, Q2 or S2 not double
%                              "argument 5 (S2) is logical 1x1; it must be a
%                               full (not sparse) double array."
%     2^31 elements or more    "argument 3 (S1) is double ...; its elements
%                               must number below 2^31."
%
%   See also: BOTHONLYIDX, BOTHONLY.

%!test
%! [N1, G1, T1, N2, G2, T2] = bothonlyidxalt ([1 5 2], [2 4 3], [3 4], [0 6 0], [NaN 3]);
%! assert (N1, 1); assert (G1, 4); assert (T1, [1 3]);
%! assert (N2, 2); assert (G2, [NaN 3]); assert (T2, 2);
%!test
%! P = randn (300, 1); Q = randn (1, 300); S = sort (randi (300, 1, 90));
%! [N1, G1, T1, N2, G2, T2] = bothonlyidxalt (P, Q, S, Q', S');
%! [N, G, T] = bothonlyidx (P, Q, S);
%! assert (isequal (N1, N, N2) && isequal (G1, G, G2) && isequal (T1, T, T2));
%!assert (bothonlyidxalt (1, 2, [], 2, []), 1)
%!error <Five input arguments required: P, Q1, S1, Q2 and S2 \(got 3\)\.> bothonlyidxalt (1, 2, 3)
%!error <Too many output arguments.> [a, b, c, d, e, f, g] = bothonlyidxalt (1, 2, 3, 4, 5)
%!error <Input array must be of type double.> bothonlyidxalt ({1}, 2, 3, 4, 5)
%!error <First two vectors must have equal length.> bothonlyidxalt (1, [], 3, 4, 5)
%!error <First and third vectors must have equal length.> bothonlyidxalt (1, 2, 3, [4 4], 5)
%!error <argument 5 \(S2\) is sparse double 1x1; it must be a full \(not sparse\) double array\.> bothonlyidxalt (1, 2, 3, 4, sparse (5))
%!error <argument 5 \(S2\) is logical 1x1; it must be a full \(not sparse\) double array\.> bothonlyidxalt (1, 2, 3, 4, true)
