% BALLGROW  Build a ball tree over the columns of a matrix.
%   [ORDER, PIVOTS, RADIUS, JUMPINDEX, KIDS] = BALLGROW(X, A) splits the
%   D-by-N matrix X (one point per column) top-down into a binary tree of
%   balls and returns it as five double arrays; M is the number of nodes:
%
%   ORDER      1-by-N   ORDER(J) is the column of X of the point at tree
%                       position J, a permutation of 1..N.
%   PIVOTS     D-by-M   column E: the centre of node E, the mean of its points.
%   RADIUS     1-by-M   the largest distance from that centre to a point of E.
%   JUMPINDEX  2-by-M   first and last tree position of the points of node E.
%   KIDS       2-by-M   first and second child of node E; -1 -1 for a leaf.
%
%   Node 1 is the root (JUMPINDEX(:,1) = [1; N]); the children of a split take
%   the next two free numbers, so the K-th split creates nodes 2K and 2K+1 and
%   M is odd. A node with fewer than A points, or with a radius below 0.0001,
%   is a leaf. Any other node is cut across the direction between two far
%   points: A, the point farthest from a random start point, and B, the point
%   farthest from A (the earliest position wins among equally far points).
%   Points whose projection on A - B lies strictly above the mean projection
%   form the first child, the rest (a projection equal to the mean, or NaN,
%   included) the second; both keep their order. Nodes are split depth first,
%   the second child's subtree before the first's.
%
%   The start point of each split takes one draw of the C library's rand
%   (its low 15 bits, 0..32767), which BALLGROW never seeds: two calls with
%   the same arguments usually return different trees, with the same
%   properties.
%
%   To search the tree, pass the training points in tree order, X(:, ORDER),
%   with PIVOTS, RADIUS, JUMPINDEX and KIDS to BALLNEAR or BALLNEARPAR; they
%   return tree positions, which ORDER maps back to columns of X.
%
%   X   D-by-N double, full; only the real part of a complex X is read.
%   A   double: the minimum leaf size, its first element truncated toward
%       zero. Any A <= 2 acts as 2 (one point is always a leaf). NaN, and
%       values whose whole part lies outside the 32-bit range (Inf and -Inf
%       included), are refused; 2^31 - 1 makes the root a leaf.
%
%   Outcomes chosen here: an X with no columns gives a tree without nodes,
%   ORDER 1-by-0, PIVOTS D-by-0 and the others 1-by-0, 2-by-0, 2-by-0. With
%   N distinct points and A <= 2 the tree has 2N - 1 nodes. A NaN anywhere
%   in X makes the root's centre NaN and its radius 0: one leaf holds every
%   point. Identical columns give one leaf.
%
%   Refused, with these messages:
%     wrong argument count        "Not the right number of inputs. ..."
%     other than 5 results        "Needs 5 output arguments!"
%     X not double                "Input array must be of type double."
%   then with messages that name the argument, by position and name, and
%   say what it is (class and size) or what it holds:
%     X sparse                    "argument 1 (X) is sparse double 2x5; it must
%                                  be a full (not sparse) double array."
%     a size of 2^31 or more      "argument 1 (X) is double 2147483648x0; its
%                                  rows and its columns ... must each number
%                                  below 2^31."
%     A not a full double, or empty
%                                 "argument 2 (a) is int32 1x1; the minimum
%                                  leaf size must be a double number."
%     A NaN, or its whole part outside the 32-bit range
%                                 "argument 2 (a) is NaN; the minimum leaf size
%                                  must be a number whose whole part fits a
%                                  32-bit integer (not NaN or infinite)."
%   and, in the build:
%     a split with an empty side, which only rounding can cause (copies of
%     one point so large that their computed mean misses them)
%         "A subtree with 0 elements was created. This should never happen!"
%     no memory for the build     "Out of Memory!"
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result." It looks between nodes: a node's passes over
%   its points run to their end.
%
%   See also: BALLGROWPAR, BALLNEAR, BALLNEARPAR.

%!test
%! [o, p, r, j, k] = ballgrow ([4 -2], 15);
%! assert (o, [1 2]); assert (p, 1); assert (r, 3);
%! assert (j, [1; 2]); assert (k, [-1; -1]);
%!test
%! [o, p, r, j, k] = ballgrow ([0 1 5 6], 1);
%! assert (size (p), [1 7]);
%! assert (p(1), 3); assert (r(1:3), [3 0.5 0.5]);
%! assert (k(:, 1), [2; 3]); assert (all (k(:, 4:7)(:) == -1));
%! assert (j(:, 1), [1; 4]); assert (sort (o), 1:4);
%!test
%! X = randn (3, 500);
%! [o, p, r, j, k] = ballgrow (X, 10);
%! assert (sort (o), 1:500);
%! leaves = find (k(1, :) == -1);
%! cnt = j(2, leaves) - j(1, leaves) + 1;
%! assert (sum (cnt), 500); assert (all (cnt < 10));
%! x = X(:, o);
%! for e = 1:columns (p)
%!   pts = x(:, j(1, e):j(2, e));
%!   assert (p(:, e), mean (pts, 2), 1e-12);
%!   assert (r(e), max (sqrt (sum ((pts - p(:, e)) .^ 2, 1))), 1e-12);
%! end
%!test
%! [o, p, r, j, k] = ballgrow ([1 NaN 3; 4 5 6], 1);
%! assert (o, 1:3); assert (r, 0); assert (j, [1; 3]); assert (k, [-1; -1]);
%!test
%! [o, p, r, j, k] = ballgrow (zeros (3, 0), 5);
%! assert (size (o), [1 0]); assert (size (p), [3 0]); assert (size (k), [2 0]);
%!test
%! [o, p, r, j, k] = ballgrow (randn (2, 40), 2^31 - 1);
%! assert (columns (p), 1);
%!error <Not the right number of inputs.> [o, p, r, j, k] = ballgrow (1)
%!error <Needs 5 output arguments!> o = ballgrow (1, 2)
%!error <Input array must be of type double.> [o, p, r, j, k] = ballgrow (single (1), 2)
%!error <argument 1 \(X\) is sparse double 1x2; it must be a full \(not sparse\) double array\.> [o, p, r, j, k] = ballgrow (sparse ([1 2]), 2)
%!error <argument 2 \(a\) is int32 1x1; the minimum leaf size must be a double number\.> [o, p, r, j, k] = ballgrow (1, int32 (2))
%!error <argument 2 \(a\) is NaN; the minimum leaf size must be a number whose whole part fits> [o, p, r, j, k] = ballgrow (1, NaN)
%!error <argument 2 \(a\) is double 0x0; the minimum leaf size must be a double number\.> [o, p, r, j, k] = ballgrow (1, [])
%!error <A subtree with 0 elements was created.> [o, p, r, j, k] = ballgrow ((1e12 + 0.2) * [1 1 1], 1)

%!demo
%! % A ball tree over 12 points in the plane, in three groups of four; a node
%! % of fewer than 3 points is a leaf. The tree depends on random start
%! % points: run the demo twice to see another split of the same points.
%! X = [0 1 0 1  5 6 5 6  10 11 10 11
%!      0 0 1 1  5 5 6 6   0  0  1  1];
%! [order, pivots, radius, jumpindex, kids] = ballgrow (X, 3);
%! printf ("node  tree positions  centre          radius  children\n");
%! for e = 1:columns (pivots)
%!   printf ("%4d  %5d to %2d     (%5.2f, %5.2f)  %6.3f  %3d %3d\n", ...
%!           e, jumpindex(:, e), pivots(:, e), radius(e), kids(:, e));
%! end
%! order   % tree position j holds column order(j) of X
