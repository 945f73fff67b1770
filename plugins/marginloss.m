% MARGINLOSS  Large-margin loss of every point and its gradient.
%   [LOSS, G] = MARGINLOSS(X, T, I) returns the 1-by-N row LOSS and the
%   D-by-N matrix G for the D-by-N data X, the KT-by-N target matrix T and
%   the KI-by-N impostor matrix I. Column P of T lists the target neighbours
%   t_1..t_KT of point P (column P of X), column P of I its impostor
%   candidates l_1..l_KI, as 1-based column numbers of X. With D(p,q) the
%   squared Euclidean distance of columns p and q,
%
%     LOSS(P) = 1/2 * ( sum_k D(P,t_k)
%                       + sum_m sum_k max (0, 1 + D(P,t_k) - D(P,l_m)) )
%
%   and G is the derivative of sum (LOSS) with respect to X. A hinge counts
%   only when 1 + D(P,t_k) is strictly greater than D(P,l_m): a hinge exactly
%   at the margin adds nothing to LOSS or G. Both results are computed on
%   every call; G is returned when asked for.
%
%   X     D-by-N double, one point per column; only the real part is read.
%   T, I  int16 matrices with N columns each (KT and KI rows, either may be
%         0). Lists may repeat a number, name the point itself or name the
%         same point as target and impostor: every entry counts on its own.
%         Since they are int16, only points 1..32767 can be named.
%   LOSS  1-by-N double.   G  D-by-N double.
%
%   Special cases: with KT = 0, LOSS and G are all zero. With KI = 0,
%   LOSS(P) = 1/2 * sum_k D(P,t_k) and G holds the pull terms. With D = 0,
%   every hinge is active with value 1: LOSS(P) = KT*KI/2, and G is 0-by-N.
%   A target equal to the point adds 0 to the loss (but is still a target
%   for the hinges); an impostor equal to a target gives a hinge of exactly
%   1 whose gradient terms cancel up to rounding.
%
%   NaN: a NaN in a target's distance makes the point's LOSS NaN and that
%   target never activates a hinge; a NaN impostor distance activates no
%   hinge. NaN coordinates reach G through the terms that involve them.
%
%   Rounding, the same on every machine (with or without AVX2): with the
%   reach r_k = D(P,t_k) + 1 and e_m = D(P,l_m),
%   - D(P,t_k) is summed in four partial sums s1..s4, s_q taking coordinates
%     q, q+4, ... of every full group of four and s3 also the last mod (D, 4)
%     coordinates, combined as (s1 + s2) + (s3 + s4);
%   - e_m is one running sum to which every group of four is added as
%     ((q1 + q2) + q3) + q4, the last coordinates one at a time; it stops
%     early once past every r_k of the point, which changes no result;
%   - LOSS(P) = (hinge sum + pull sum) * 0.5, the pull sum accumulating
%     r_k - 1 and the hinge sum r_k - e_m, in list order;
%   - G accumulates point by point, P = 1..N: for each target in turn
%     G(j,P) = (X(j,P) - X(j,t)) + G(j,P), G(j,t) = G(j,t) - (X(j,P) - X(j,t));
%     then for each impostor l and each target t of an active hinge
%     G(j,P) = G(j,P) - (X(j,t) - X(j,l)), G(j,t) = G(j,t) - (X(j,P) - X(j,t)),
%     G(j,l) = (X(j,P) - X(j,l)) + G(j,l).
%
%   Refused, with these messages:
%     wrong argument count     "Exactly three input arguments required."
%     X not double             "Input array must be of type double."
%     column counts of X, T, I differ
%                              "X, Target neighbors and Impostors must have
%                               same number of columns"
%   then with messages that name the argument, by position and name, and
%   say what it is (class and size) or what it holds and where:
%     X sparse                 "argument 1 (X) is sparse double 2x4; it must
%                               be a full (not sparse) double array."
%     T or I not int16         "argument 3 (impostors) is int32 1x4; it must
%                               be an int16 matrix."
%     a dimension of 2^31 or more
%                              "argument 1 (X) is double 2147483648x0; its
%                               rows and its columns ... must each number
%                               below 2^31."
%     a value of T or I outside 1..N, the first in T, else in I
%                              "argument 2 (targets) holds 5 at (1, 4); each
%                               value must name a column of X: at least 1
%                               and below N + 1 ..."
%     no room for KT + KI doubles of scratch (taken only when N > 0)
%                              "Out of memory: no room for the target reaches
%                               and impostor distances of a point."
%
%   Runs on the calling thread.
%
%   Ctrl-C stops a long call (Octave, MATLAB): it looks at the host's
%   interrupt every millisecond or so of work and ends with "Interrupted by
%   the user (Ctrl-C): the call stopped before its end and returns no
%   result." It looks between points.
%
%   See also: PAIRGAP.

%!shared X, T, I
%! X = [0 1 0 3; 0 0 2 0];   % points (0,0), (1,0), (0,2), (3,0)
%! T = int16 ([2 1 1 2]);
%! I = int16 ([3 3 2 3]);

%!test
%! % Point 1: D(1,2) = 1, D(1,3) = 4: hinge max(0, 2 - 4) = 0, loss 1/2.
%! % Point 2: D(2,1) = 1, D(2,3) = 5: loss 1/2.
%! % Point 3: D(3,1) = 4, D(3,2) = 5: hinge 1 + 4 - 5 = 0, exactly at the
%! % margin, so inactive: loss 2.
%! % Point 4: D(4,2) = 4, D(4,3) = 13: loss 2.
%! [L, G] = marginloss (X, T, I);
%! assert (L, [0.5 0.5 2 2]);
%! % Pull terms only: G(:,p) += x_p - x_t, G(:,t) -= x_p - x_t.
%! want = zeros (2, 4);
%! for p = 1:4
%!   t = double (T(p));
%!   want(:, p) += X(:, p) - X(:, t);
%!   want(:, t) -= X(:, p) - X(:, t);
%! end
%! assert (G, want);

%!test
%! % Active hinges. Point 1: target 3 (D = 4), impostor 2 (D = 1): hinge 4,
%! % loss (4 + 4)/2. Point 2: target 1 (D = 1), impostor 3 (D = 5): none.
%! % Point 3: target 1 (D = 4), impostor itself (D = 0): hinge 5.
%! [L, G] = marginloss ([0 1 0; 0 0 2], int16 ([3 1 1]), int16 ([2 3 3]));
%! assert (L, [4 0.5 4.5]);
%! assert (G, [0 0 0; -8 0 8]);

%!function [L, margin] = ref_loss (Y, Tt, It)
%!  n = columns (Y); L = zeros (1, n); margin = Inf;
%!  for p = 1:n
%!    dt = sum ((Y(:, p) - Y(:, Tt(:, p))) .^ 2, 1);
%!    di = sum ((Y(:, p) - Y(:, It(:, p))) .^ 2, 1);
%!    h = 1 + dt' - di;
%!    L(p) = (sum (dt) + sum (max (0, h(:)))) / 2;
%!    margin = min ([margin; abs(h(:))]);
%!  end
%!endfunction

%!test
%! % Against a direct form on random data, with the gradient checked by
%! % central differences of the summed loss.
%! rand ("seed", 3); randn ("seed", 3);
%! d = 5; n = 12;
%! Y = randn (d, n);
%! Tt = int16 (randi (n, 2, n)); It = int16 (randi (n, 4, n));
%! [L, G] = marginloss (Y, Tt, It);
%! [R, margin] = ref_loss (Y, Tt, It);
%! assert (L, R, 1e-12);
%! assert (margin > 1e-3);   % no hinge near its kink: the loss is smooth here
%! h = 1e-6; F = zeros (d, n);
%! for c = 1:numel (Y)
%!   E = zeros (d, n); E(c) = h;
%!   F(c) = (sum (ref_loss (Y + E, Tt, It)) - sum (ref_loss (Y - E, Tt, It))) / (2 * h);
%! end
%! assert (G, F, 1e-5);

%!test
%! % Edge cases: n = 0, kt = 0, ki = 0, d = 0.
%! [L, G] = marginloss (zeros (3, 0), zeros (2, 0, "int16"), zeros (5, 0, "int16"));
%! assert (size (L), [1 0]); assert (size (G), [3 0]);
%! [L, G] = marginloss (X, zeros (0, 4, "int16"), I);
%! assert (L, zeros (1, 4)); assert (G, zeros (2, 4));
%! [L, G] = marginloss (X, T, zeros (0, 4, "int16"));
%! assert (L, [0.5 0.5 2 2]);
%! [L, G] = marginloss (zeros (0, 4), [T; T], [I; I; I]);
%! assert (L, 3 * ones (1, 4)); assert (size (G), [0 4]);
%! assert (marginloss (X + 5i, T, I), [0.5 0.5 2 2]);

%!test
%! % Arrays of more dimensions count their trailing dimensions as columns.
%! [L, G] = marginloss (X, T, I);
%! [L3, G3] = marginloss (reshape (X, 2, 2, 2), reshape (T, 1, 2, 2), reshape ([I; I], 2, 2, 2));
%! assert (L3, L);   % each impostor twice, all still outside the margin
%! assert (G3, G);
%! assert (marginloss (X, T, I), L);

%!test
%! % NaN in a target distance: that loss is NaN, no hinge comes from it.
%! Y = X; Y(1, 2) = NaN;
%! L = marginloss (Y, T, I);
%! assert (isnan (L([1 2 4])));
%! assert (L(3), 2);

%!error <Exactly three input arguments required.> marginloss (X, T)
%!error <Exactly three input arguments required.> marginloss (single (X), T, I, I)
%!error <Input array must be of type double.> marginloss (single (X), T, I)
%!error <X, Target neighbors and Impostors must have same number of columns> marginloss (X, T, I(1:3))
%!error <X, Target neighbors and Impostors must have same number of columns> marginloss (X(:, 1:3), T, I)
%!error <X, Target neighbors and Impostors must have same number of columns> marginloss (X, double (T), I(1:3))
%!error <argument 1 \(X\) is sparse double [0-9]+x4; it must be a full \(not sparse\) double array\.> marginloss (sparse (X), T, I)
%!error <argument 2 \(targets\) is double [0-9]+x4; it must be an int16 matrix\.> marginloss (X, double (T), I)
%!error <argument 3 \(impostors\) is int32 [0-9]+x4; it must be an int16 matrix\.> marginloss (X, T, int32 (I))
%!error <argument 3 \(impostors\) is cell 1x4; it must be an int16 matrix\.> marginloss (X, T, {1, 2, 3, 4})
%!error <argument 2 \(targets\) holds 5 at element 4; each value must name a column of X: at least 1 and below 5 \(the number of columns of X plus 1\)\.> marginloss (X, int16 ([2 1 1 5]), I)
%!error <argument 3 \(impostors\) holds 0 at element 2; each value must name a column of X> marginloss (X, T, int16 ([3 0 2 3]))
%!error <argument 3 \(impostors\) holds -1 at element 2; each value must name a column of X> marginloss (X, T, int16 ([3 -1 2 3]))

%!demo
%! % Four points on a line, each with one target neighbour and one impostor
%! % candidate: point 1 wants point 2 near and point 3 at least a unit
%! % margin farther away, and so on.
%! X = [0 1 1.5 4];
%! T = int16 ([2 1 2 3]);
%! I = int16 ([3 3 1 2]);
%! [loss, G] = marginloss (X, T, I)
%! % A small step against the gradient lowers the total loss:
%! total = [sum(loss), sum(marginloss (X - 0.05 * G, T, I))]
