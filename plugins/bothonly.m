% BOTHONLY  One-sided differences of two ascending lists, in one merge.
%   [U, W] = BOTHONLY(A, B) returns in U the elements of A that have no
%   match in B, and in W the elements of B that have no match in A. Both
%   lists are walked once, side by side; equal elements cancel one for one,
%   so duplicates count: A = [1 2 2 3], B = [2 4] give U = [1 2 3], W = 4.
%
%   A   double, any shape, read in linear order; ascending. Only the real
%       part is read.
%   B   double, any shape, read in linear order; ascending.
%   U   1-by-(at most numel (A)) double row, in the order of A.
%   W   1-by-(at most numel (B)) double row, in the order of B.
%
%   At each step, with x the current element of A and y that of B: x == y
%   cancels both; y > x puts x in U; otherwise (y < x, or either NaN) y goes
%   to W. When one list ends, the rest of the other is copied. So a NaN in A
%   waits until B is used up and then goes to U, with everything behind it;
%   a NaN in B goes to W at once. -0 and 0 are equal and cancel.
%     bothonly (NaN, 1)        U = NaN, W = 1
%   The lists are not checked for order: an unsorted list goes through the
%   same steps, and the results are then no set differences:
%     bothonly ([3 1], 1)      U = [3 1], W = 1
%   Row and column vectors are alike; an empty list gives a 1-by-0 row.
%   Both results are computed whatever number is requested.
%
%   Refused, with these messages:
%     wrong argument count     "Two input arguments required."
%     more than 2 results      "Too many output arguments."
%     A not double             "Input array must be of type double."
%   then with messages that name the argument, by position and name, and
%   say what it is (class and size):
%     A or B sparse, B not double
%                              "argument 2 (B) is int32 1x1; it must be a
%                               full (not sparse) double array."
%     2^31 elements or more    "argument 2 (B) is double ...; its elements
%                               must number below 2^31."
%
%   See also: BOTHONLYIDX, BOTHONLYIDXALT, SETDIFF.

%!test
%! [U, W] = bothonly ([1 2 2 3], [2; 4]);
%! assert (U, [1 2 3]); assert (W, 4);
%!test
%! [U, W] = bothonly ([], [1; 2]);
%! assert (size (U), [1 0]); assert (W, [1 2]);
%!test
%! [U, W] = bothonly (NaN, 1);
%! assert (U, NaN); assert (W, 1);
%!test
%! [U, W] = bothonly ([3 1], 1);
%! assert (U, [3 1]); assert (W, 1);
%!test
%! [U, W] = bothonly ([-0 2; 1 5] + 1i, [0 1 2 3]);
%! assert (U, 5); assert (W, 3); assert (isreal (U));
%!test
%! A = sort (randi (30, 1, 200)); B = sort (randi (30, 200, 1));
%! [U, W] = bothonly (A, B);
%! for v = 1:30
%!   c = sum (A == v) - sum (B == v);
%!   assert (sum (U == v), max (c, 0)); assert (sum (W == v), max (-c, 0));
%! end
%! assert (issorted (U) && issorted (W));
%!assert (bothonly (ones (2, 2, 2), [1 1]), ones (1, 6))
%!error <Two input arguments required.> bothonly (1)
%!error <Too many output arguments.> [a, b, c] = bothonly (1, 2)
%!error <Input array must be of type double.> bothonly (single (1), 1)
%!error <argument 2 \(B\) is sparse double 1x1; it must be a full \(not sparse\) double array\.> bothonly (1, sparse (1))
%!error <argument 2 \(B\) is int32 1x1; it must be a full \(not sparse\) double array\.> bothonly (1, int32 (1))

%!demo
%! % What changed between two ascending lists of active items, in one merge:
%! % the items gone and the items new.
%! before = [2 3 5 8 13];
%! now = [3 5 7 13 21];
%! [gone, new] = bothonly (before, now)
