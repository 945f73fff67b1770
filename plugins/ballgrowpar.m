% BALLGROWPAR  BALLGROW with the passes over large nodes shared among threads.
%   [ORDER, PIVOTS, RADIUS, JUMPINDEX, KIDS] = BALLGROWPAR(X, A) returns the
%   tree that BALLGROW returns for the same arguments and the same state of
%   the C library's generator, bit for bit, at any number of threads, and
%   takes the same draws from it (one per split, in processing order).
%
%   The nodes are split one after another, in BALLGROW's order: the draw
%   of each split comes after every draw of the subtrees processed before
%   it, whose number is known only once they are built, so two subtrees
%   cannot be built at once without changing the tree. The threads share
%   the passes over the points of every node large enough to pay for it
%   (2^18 values a thread): the distances to the centre and to the two far
%   points and the projections, by stretches of points; the copy of the
%   points into the children's order with their centres, the two children
%   side by side; and, for points of 16 coordinates or more, the root's
%   centre, a cache line of coordinates per stretch. Each distance and
%   projection is the same computation whichever thread makes it; the
%   farthest point is the earliest of the farthest, as in one scan; every
%   sum is added in BALLGROW's order. Small trees and the many small nodes
%   near the leaves are built on the calling thread alone, so the gain is
%   bounded, and on trees of some 10^5 points or fewer there is none: on
%   the machines this was measured on (15 processors shared with other
%   work), BALLGROWPAR took BALLGROW's time at 50,000 points of 3, 16 and
%   64 coordinates.
%
%   The team has one thread per processor, or as many as OMP_NUM_THREADS
%   asks for (read at every call), but never more than the build's work
%   pays for; where fewer threads can be made, those share the passes.
%
%   Arguments, outcomes and messages are those of BALLGROW (help ballgrow).
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result." It looks between nodes: a node's passes over
%   its points run to their end.
%
%   See also: BALLGROW, BALLNEARPAR, BALLNEAR.

%!test
%! X = randn (3, 20000);
%! [o, p, r, j, k] = ballgrowpar (X, 15);
%! assert (sort (o), 1:20000);
%! leaves = find (k(1, :) == -1);
%! assert (sum (j(2, leaves) - j(1, leaves) + 1), 20000);
%! x = X(:, o);
%! for e = 1:20:columns (p)
%!   pts = x(:, j(1, e):j(2, e));
%!   assert (p(:, e), mean (pts, 2), 1e-12);
%!   assert (r(e), max (sqrt (sum ((pts - p(:, e)) .^ 2, 1))), 1e-12);
%! end
%! T = randn (3, 50);
%! I = ballnearpar (x, T, 4, p, r, j, k);
%! [~, want] = sort (sum ((permute (x, [2 3 1]) - permute (T, [3 2 1])) .^ 2, 3));
%! assert (I, want(1:4, :));
%!test
%! [o, p, r, j, k] = ballgrowpar ([4 -2], 15);
%! assert (o, [1 2]); assert (p, 1); assert (r, 3); assert (k, [-1; -1]);
%!error <Not the right number of inputs.> [o, p, r, j, k] = ballgrowpar (1)
%!error <Needs 5 output arguments!> o = ballgrowpar (1, 2)
%!error <Input array must be of type double.> [o, p, r, j, k] = ballgrowpar (single (1), 2)
%!error <argument 2 \(a\) is NaN; the minimum leaf size must be a number whose whole part fits> [o, p, r, j, k] = ballgrowpar (1, NaN)
%!error <A subtree with 0 elements was created.> [o, p, r, j, k] = ballgrowpar ((1e12 + 0.2) * [1 1 1], 1)
