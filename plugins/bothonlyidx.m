% BOTHONLYIDX  Positions where one vector exceeds another, against a sorted list.
%   [N, G, T] = BOTHONLYIDX(P, Q, S) returns in T the positions h, ascending,
%   at which Q(h) > P(h); in N those of them that have no match in S; and in
%   G the elements of S that have no match in T. The positions are found and
%   merged against S in one pass; equal elements cancel one for one.
%     bothonlyidx ([1 5 2], [2 4 3], [3 4])   N = 1, G = 4, T = [1 3]
%
%   P   double, any shape, read in linear order. Only the real part is read.
%   Q   double with as many elements as P, any shape.
%   S   double, any shape, ascending.
%   N   1-by-(at most numel (P)) double row of positions (1-based).
%   G   1-by-(at most numel (S)) double row, in the order of S.
%   T   1-by-(at most numel (P)) double row of positions (1-based).
%
%   Q(h) > P(h) is an ordered comparison: where either is NaN, or the two
%   are equal, h is no position of T. For every h of T in turn, the elements
%   y of S with h > y go to G; then an element equal to h cancels h, or h
%   goes to N. A NaN in S is never passed: every later position goes to N,
%   and the NaN with the rest of S to G.
%     bothonlyidx ([0 0 0], [0 0 1], [NaN 3])  N = 3, G = [NaN 3], T = 3
%   Duplicates in S match one position each (S = [2 2], T = 2 give N empty,
%   G = 2); values of S need not be whole (S = 1.5, T = [1 2] give N = [1 2],
%   G = 1.5). S is not checked for order: an unsorted S goes through the
%   same steps. All three results are computed whatever number is requested.
%
%   Refused, with these messages:
%     wrong argument count     "Three input arguments required."
%     more than 3 results      "Too many output arguments."
%     P not double             "Input array must be of type double."
%     numel (Q) ~= numel (P)   "First two vectors must have equal length."
%   then with messages that name the argument, by position and name, and
%   say what it is (class and size):
%     P, Q or S sparse, Q or S not double
%                              "argument 3 (S) is single 1x1; it must be a
%                               full (not sparse) double array."
%     2^31 elements or more    "argument 3 (S) is double ...; its elements
%                               must number below 2^31."
%
%   See also: BOTHONLYIDXALT, BOTHONLY, FIND, SETDIFF.

%!test
%! [N, G, T] = bothonlyidx ([1 5 2], [2; 4; 3], [3 4]);
%! assert (N, 1); assert (G, 4); assert (T, [1 3]);
%!test
%! [N, G, T] = bothonlyidx ([1 2 3], [1 2 3], [2; 5]);
%! assert (size (N), [1 0]); assert (size (T), [1 0]); assert (G, [2 5]);
%!test
%! [N, G, T] = bothonlyidx ([0 0 0], [0 0 1], [NaN 3]);
%! assert (N, 3); assert (G, [NaN 3]); assert (T, 3);
%!test
%! [N, G, T] = bothonlyidx ([0 0 NaN], [1 1 1], [-0 2 2]);
%! assert (N, 1); assert (G, [-0 2]); assert (T, [1 2]);
%!test
%! P = rand (1, 500); Q = rand (500, 1); S = sort (randi (600, 1, 200));
%! [N, G, T] = bothonlyidx (P, Q, S);
%! assert (T, find (Q' > P));
%! [n, g] = bothonly (find (Q' > P), S);
%! assert (N, n); assert (G, g);
%!assert (bothonlyidx ([], [], []), zeros (1, 0))
%!error <Three input arguments required.> bothonlyidx (1, 2)
%!error <Too many output arguments.> [a, b, c, d] = bothonlyidx (1, 2, 3)
%!error <Input array must be of type double.> bothonlyidx (int8 (1), 2, 3)
%!error <First two vectors must have equal length.> bothonlyidx (1, [1 2], 3)
%!error <argument 3 \(S\) is sparse double 1x1; it must be a full \(not sparse\) double array\.> bothonlyidx (1, 2, sparse (3))
%!error <argument 3 \(S\) is single 1x1; it must be a full \(not sparse\) double array\.> bothonlyidx (1, 2, single (3))
