function [L, history, report] = metriclearn (X, labels, varargin)
  % METRICLEARN  Learn a linear metric for k-nearest-neighbour classification.
  %   [L, HISTORY, REPORT] = METRICLEARN (X, LABELS) learns a D-by-D matrix
  %   L (DIMS-by-D with the option "dims") such that Euclidean distances
  %   between the columns of L*X classify new points by their 3 nearest
  %   neighbours better than distances between the columns of X
  %   (METRICCLASSIFY classifies them). X is D-by-N, one point per column; LABELS
  %   has N entries: numbers, logicals, characters (one per point, or one
  %   row per point) or a cell array of strings.
  %
  %   What it learns is chosen by the 3-NN error of points held out of the
  %   learning, never by the loss. Up to 5,000 points, the points are cut
  %   into FOLDS parts (3 above 2,000 points), every class dealt out among
  %   them, and each part in turn is classified by the others' points under
  %   the map learned on them; above 5,000 points one part of 1/FOLDS of
  %   them is held out. A class too small to keep K + 1 learning points in
  %   every part is never held out. The check chooses:
  %   1. The start: the identity, or (L0 "auto") the within-class spread
  %      whitened and shrunk towards the identity by 0.1, 0.3 or 0.6 of its
  %      mean, where that classifies the held-out points better than the
  %      Euclidean metric by more than the noise of the check: of the
  %      points that the two classify differently, it must get so many
  %      right that a fair coin would do as well with a chance of at most
  %      1 - Phi(EVIDENCE), the normal tail beyond EVIDENCE standard errors
  %      (an exact sign test).
  %   2. The number of iterations: from that start, the loss is minimised
  %      on every part's learning points, all parts in step, and after 1,
  %      2, 4, 8, ... iterations the held-out points are classified again.
  %      A map counts only where it beats the Euclidean metric by more than
  %      the noise; the best one wins. The fits stop once the best lies
  %      three checks back (and after 32 iterations at least), after
  %      ITERATIONS, or when they end by themselves.
  %   3. The map returned: where a learned map won, the map learned from
  %      the same start on all points for as many iterations; where none
  %      did, the start learned from all points; where no start beat the
  %      Euclidean metric either, the identity.
  %   With fewer DIMS than D, every start is followed by the first DIMS
  %   principal directions of the points it maps, and the first start (the
  %   principal directions of the points) stands in for the Euclidean
  %   metric: the others, and every learned map, must beat it. It never returns a map that
  %      its check found no better than the Euclidean metric: the summary
  %      and REPORT say which map it returned and why.
  %   Scale and offset carry no information: the points are centred and
  %   scaled to a mean squared length of 1 for the learning, and L is
  %   scaled back to act on X as given.
  %
  %   The loss is the one MARGINLOSS computes: each point keeps its K target
  %   neighbours, the nearest points of its own class, and its IMPOSTORS
  %   nearest points of the other classes as impostor candidates; a
  %   candidate that comes within one unit (of squared distance) of a
  %   target's distance is an impostor, and every such (point, target,
  %   impostor) triple adds its excess to the loss, beside half the squared
  %   target distances. Every start is scaled so that the points lie at a
  %   mean squared distance of 3 from their targets. L minimises the loss by
  %   a limited-memory quasi-Newton method (L-BFGS, its step and gradient
  %   pairs kept with HISTORYSTORE) with a backtracking line search, in
  %   stages: each stage finds the targets and the impostor candidates in
  %   the map it starts from (by blocks of exact distances of a few MB
  %   each, so memory stays linear in N; LOWESTSET picks them) and keeps
  %   them until an iteration lowers the loss by less than TOL of it.
  %   MARGINLOSS names points by int16, so it runs over blocks of at most
  %   COLUMNS columns: a block's points, the points they name, and one
  %   column of Inf that stands for "no impostor"; a point with more
  %   candidates than a column holds gets copies of itself.
  %
  %   Options, as name-value pairs (defaults in brackets):
  %     "k"           target neighbours per point [3, or one less than the
  %                   smallest class when that is smaller]
  %     "impostors"   impostor candidates per point [10]
  %     "dims"        rows of L, the dimensions of the mapped points,
  %                   1..D [D]; fewer give a map to look at (2) or smaller,
  %                   faster trees
  %     "L0"          the start: "auto" (as above), "identity", "within"
  %                   (the within-class spread whitened, shrunk by 0.3),
  %                   "pca" (the identity's principal directions) or a
  %                   DIMS-by-D matrix for X as given (scaled as the other
  %                   starts are) ["auto"]
  %     "folds"       parts of the held-out check, 2 to 10, or 0 for no
  %                   check (then L is learned on all points from the
  %                   start for ITERATIONS, unchecked) [5]
  %     "evidence"    how sure the check must be that a map beats the
  %                   Euclidean metric, in standard errors [1]
  %     "iterations"  iterations at most per fit [256]
  %     "stages"      stages at most per fit [40]
  %     "tol"         a stage ends once an iteration lowers the loss by
  %                   less than this fraction of it [1e-3]
  %     "largest"     points learned from at most, an even pick of every
  %                   class, a cap for large data [Inf: all points]
  %     "memory"      step pairs the quasi-Newton method keeps [10]
  %     "columns"     the most columns of one MARGINLOSS call, 64..32767
  %                   [32767]; fewer take less memory per call
  %     "verbose"     print one line per iteration, one per check and a
  %                   summary [true]
  %
  %   HISTORY is a struct array, one element per iteration of every fit,
  %   with fields FIT (the part held out, 1..FOLDS; 0 for the fit on all
  %   points whose map is returned), POINTS (learned from), STAGE,
  %   ITERATION, LOSS (the loss of the map at the end of the iteration,
  %   over the fit's points with the targets and candidates of its stage:
  %   a new stage's loss is over other targets, so it can be higher than
  %   the last one before it), ACTIVE (active triples), IMPOSTORS (active
  %   (point, impostor) pairs), ENTERED and LEFT (pairs that entered and
  %   left since the last iteration, by BOTHONLY), CANDIDATES, STEP (norm
  %   of the change of L), GRADIENT (norm of the gradient), HELDOUT (the
  %   3-NN error of the fit's held-out part after the iterations where the
  %   check classified it; NaN elsewhere), SECONDS and LINE (the progress
  %   line).
  %
  %   REPORT says what the check found and what was returned: CHECK (how
  %   the points were held out), HELDOUT (the 3-NN error of all held-out
  %   points with the Euclidean metric, the start and the map chosen, as
  %   fields EUCLIDEAN, START and CHOSEN), START (the start's name),
  %   ITERATIONS (of the map chosen; 0: the start itself) and RETURNED
  %   (the summary's sentence).
  %
  %   The same data and options give the same L, bit for bit, with the same
  %   BLAS library and the same number of its threads (OPENBLAS_NUM_THREADS
  %   for OpenBLAS): the matrix products round differently with another
  %   number of threads, which can tip a near tie between two neighbours and
  %   so change the map.
  %
  %   See also: MARGINLOSS, LOWESTSET, HISTORYSTORE, BOTHONLY, LOOKNN,
  %   METRICDEMO.
  if (nargin < 2)
    error ("metriclearn: LABELS missing; call metriclearn (X, LABELS) with one label per column of X");
  end
  [X, y, names, opt] = check_arguments ("metriclearn", X, labels, varargin);
  opt.record = nargout > 1 || opt.verbose;    % the history is kept only where it is seen
  t_start = tic ();
  d = rows (X);
  [X, unit] = normalise (X);
  if (isnumeric (opt.L0))
    opt.L0 /= max (abs (opt.L0(:)));          % its direction: the start is scaled as every start is
  end
  keep = even_pick (y, opt.largest, opt.k);
  X = X(:, keep);
  y = y(keep);
  n = columns (X);
  fold = check_folds (y, opt.folds, opt.k);
  F = max ([fold, 0]);
  report = struct ("check", check_name (fold), "heldout", struct ("euclidean", NaN, "start", NaN, "chosen", NaN), ...
                   "start", "", "iterations", 0, "returned", "");
  if (opt.verbose)
    printf ("metriclearn: %d points, %d features, %d classes, %d targets and %d impostor candidates per point; held-out check: %s\n", ...
            n, d, numel (names), opt.k, opt.impostors, report.check);
    printf ("%s\n", progress_header ());
  end
  history = no_history ();
  if (F == 0)
    % No check: one fit on all points, as long as the options allow.
    [L0, report.start] = starting_map (first_start (opt.L0), X, y, opt.k, opt.dims);
    fit = advance (new_fit (L0, X, y, opt, 0), opt.iterations);
    L = fit.L;
    history = fit.history;
    report.iterations = fit.iteration;
    report.returned = sprintf ("the map learned on all %d points for %d iterations, unchecked (\"folds\", 0)", ...
                               n, fit.iteration);
  else
    [L, history, report] = checked_fit (X, y, fold, opt, report);
  end
  if (isempty (L))
    L = eye (d);                              % the Euclidean metric itself
  else
    L /= unit;                                % for X as given
  end
  if (opt.verbose)
    if (F > 0)
      h = report.heldout;
      printf ("metriclearn: held-out 3-NN error (%s): Euclidean %.2f %%, start (%s) %.2f %%, chosen %.2f %%\n", ...
              report.check, 100 * h.euclidean, report.start, 100 * h.start, 100 * h.chosen);
    end
    last = history([history.fit] == 0);
    loss = "";
    if (! isempty (last))
      loss = sprintf ("; its loss %.6g over the targets of its last stage", last(end).loss);
    end
    printf ("metriclearn: returned %s%s; %.2f s in all\n", report.returned, loss, toc (t_start));
  end
end

%!function e = knn3 (A, ya, B, yb)
%!  % Held-out 3-NN error, by brute force.
%!  [~, I] = sort (sumsq (A, 1)' - 2 * A' * B, 1);
%!  e = mean (mode (ya(I(1:3, :)), 1) != yb);
%!endfunction

%!shared X, y, Xt, yt
%! % Two classes told apart by the first coordinate alone; the second is
%! % wide noise that the Euclidean metric cannot ignore.
%! randn ("state", 7);
%! y = repmat ([1 2], 1, 40);  yt = repmat ([1 2], 1, 100);
%! X = [y + 0.25 * randn(1, 80); 3 * randn(1, 80)];
%! Xt = [yt + 0.25 * randn(1, 200); 3 * randn(1, 200)];

%!test
%! [L, h, r] = metriclearn (X, y, "verbose", false);
%! assert (knn3 (L * X, y, L * Xt, yt) < knn3 (X, y, Xt, yt) / 2);
%! assert (fieldnames (h)', {"fit", "points", "stage", "iteration", "loss", "active", "impostors", "entered", ...
%!                           "left", "candidates", "step", "gradient", "heldout", "seconds", "line"});
%! % Five parts in step, then the fit on all points for the iterations
%! % chosen (none where the start won).
%! fits = [h.fit];
%! assert (unique (fits(fits > 0)), 1:5);
%! assert (sum ([h.fit] == 0), r.iterations);
%! assert (r.heldout.chosen < r.heldout.euclidean);
%! assert (r.check, "5 folds of 80 points");
%! checked = ! isnan ([h.heldout]);
%! assert (all ([h(checked).fit] > 0) && any (checked));

%!test
%! % The loss given for the last iteration is the loss of the L returned,
%! % counted here over every triple: one stage, whose targets are the 3
%! % nearest points of the own class and whose candidates are the 10
%! % nearest of the other class in the starting metric (the identity).
%! [L, h] = metriclearn (X, y, "verbose", false, "stages", 1, "folds", 0, "L0", "identity");
%! n = columns (X);
%! D0 = sumsq (permute (X, [2 3 1]) - permute (X, [3 2 1]), 3);
%! D0(logical (eye (n))) = Inf;
%! same = y' == y;
%! Down = D0;
%! Down(! same) = Inf;
%! Dother = D0;
%! Dother(same) = Inf;
%! [~, own] = sort (Down, 2);
%! [~, other] = sort (Dother, 2);
%! Z = L * X;
%! D = sumsq (permute (Z, [2 3 1]) - permute (Z, [3 2 1]), 3);
%! loss = 0;
%! for p = 1:n
%!   t = own(p, 1:3);
%!   hinge = 1 + D(p, t)' - D(p, other(p, 1:10));
%!   loss += 0.5 * (sum (D(p, t)) + sum (hinge(hinge > 0)));
%! end
%! assert (h(end).loss, loss, 1e-10 * loss);
%! assert ([h.fit], zeros (1, numel (h)));

%!test
%! % Same data, same result, bit for bit, whatever the labels' class; the
%! % size of the marginloss calls changes only the rounding (the small
%! % calls cut the points into blocks and give points copies of
%! % themselves).
%! names = {"no", "yes"};
%! L1 = metriclearn (X, y, "verbose", false);
%! assert (isequal (metriclearn (X, y, "verbose", false), L1));
%! assert (isequal (metriclearn (X, names(y), "verbose", false), L1));
%! assert (isequal (metriclearn (X, "ny"(y), "verbose", false), L1));
%! assert (isequal (metriclearn (X, y == 2, "verbose", false), L1));
%! assert (isequal (metriclearn (X, char (names(y)), "verbose", false), L1));
%! [~, h1] = metriclearn (X, y, "verbose", false, "folds", 0, "impostors", 40, "iterations", 20);
%! [~, h2] = metriclearn (X, y, "verbose", false, "folds", 0, "impostors", 40, "iterations", 20, "columns", 64);
%! assert ([h2.loss], [h1.loss], 1e-9 * h1(1).loss);

%!test
%! % Scale and offset carry no information: the map for 1000 X + 1e9 is
%! % the map for X, scaled.
%! L1 = metriclearn (X, y, "verbose", false);
%! L2 = metriclearn (1000 * X + 1e9, y, "verbose", false);
%! assert (1000 * L2, L1, 1e-6 * norm (L1));

%!test
%! % Labels that carry nothing: asked for strong evidence, no map beats
%! % the Euclidean metric on held-out points, and the identity comes back,
%! % with the reason.
%! randn ("state", 3);
%! Xn = randn (4, 150);
%! [L, h, r] = metriclearn (Xn, repmat (1:3, 1, 50), "verbose", false, "evidence", 4);
%! assert (L, eye (4));
%! assert (r.iterations, 0);
%! assert (strncmp (r.returned, "the identity", 12));
%! assert (! any ([h.fit] == 0));

%!test
%! % Both starts are scaled so that the points lie at a mean squared
%! % distance of 3 from their targets; with no iterations the start itself
%! % is returned (learned from all points).
%! Xs = [10 * X; randn(1, 80)];
%! for start = {"within", "identity"}
%!   L = metriclearn (Xs, y, "verbose", false, "folds", 0, "L0", start{1}, "iterations", 0);
%!   Z = L * Xs;
%!   D = sumsq (permute (Z, [2 3 1]) - permute (Z, [3 2 1]), 3);
%!   D(logical (eye (80))) = Inf;
%!   D(y' != y) = Inf;
%!   D = sort (D, 2)(:, 1:3);
%!   assert (mean (D(:)), 3, 1e-9);
%! end
%! assert (L, L(1) * eye (3));

%!test
%! % A line per iteration and per check, and a summary that says what was
%! % returned.
%! out = evalc ("metriclearn (X, y, 'iterations', 2);");
%! lines = strsplit (strtrim (out), "\n");
%! first = "metriclearn: 80 points, 2 features, 2 classes, 3 targets";
%! assert (strncmp (lines{1}, first, numel (first)));
%! assert (sum (strncmp (strtrim (lines), "held-out 3-NN error after", 25)), 2);
%! assert (strncmp (lines{end}, "metriclearn: returned ", 22));

%!test
%! % Large finite values, offsets and single-precision range mean nothing to
%! % the map but its scale: X times 1e160 or 1e20 gives the map of X,
%! % scaled; a huge constant feature, a huge start and points of 1e200
%! % learn as well.
%! L1 = metriclearn (X, y, "verbose", false);
%! assert (1e160 * metriclearn (1e160 * X, y, "verbose", false), L1, 1e-6 * norm (L1));
%! assert (1e20 * metriclearn (1e20 * X, y, "verbose", false), L1, 1e-6 * norm (L1));
%! assert (metriclearn (X + 1e9, y, "verbose", false), L1, 1e-6 * norm (L1));
%! L3 = metriclearn ([X; 1e160 * ones(1, 80)], y, "verbose", false);
%! assert (knn3 (L3(:, 1:2) * X, y, L3(:, 1:2) * Xt, yt) < knn3 (X, y, Xt, yt) / 2);
%! assert (all (isfinite (metriclearn (X, y, "verbose", false, "L0", 1e160 * eye (2))(:))));
%! assert (all (isfinite (metriclearn (1e200 * randn (5, 90), repmat (1:3, 1, 30), "verbose", false)(:))));
%! assert (all (isfinite (metriclearn ([X(:, 1:79), [1e200; 0]], y, "verbose", false)(:))));

%!test
%! % Options of other numeric classes act as doubles; integer labels are
%! % told apart exactly, beyond 2^53 too.
%! L1 = metriclearn (X, y, "verbose", false);
%! assert (isequal (metriclearn (X, y, "verbose", false, "k", int8 (3), "impostors", single (10)), L1));
%! assert (isequal (metriclearn (X, int64 (2) ^ 53 + int64 (y - 1), "verbose", false), L1));
%! assert (isequal (metriclearn (X, intmax ("uint64") - uint64 (y - 1), "verbose", false), ...
%!                  metriclearn (X, 3 - y, "verbose", false)));
%! L64 = metriclearn (X, y, "verbose", false, "folds", 0, "iterations", 5, "columns", 64);
%! assert (isequal (metriclearn (X, y, "verbose", false, "folds", 0, "iterations", 5, "columns", int32 (64)), L64));

%!test
%! % Classes of very different sizes, the smallest too small to hold out.
%! randn ("state", 2);
%! c = [4 67 341 24 13 5 4];
%! yc = repelem (1:7, c);
%! Xc = randn (9, numel (yc)) + 0.5 * yc;
%! [L, h, r] = metriclearn (Xc, yc, "verbose", false);
%! assert (all (isfinite (L(:))));
%! assert (r.check, "5 folds of 450 points");     % (the two classes of 4 never held out)

%!test
%! % One informative feature among 60 of noise: the check keeps the
%! % Euclidean metric unless a map beats it, and the map returned is never
%! % worse than it on new points.
%! for seed = 1:3
%!   randn ("state", seed);
%!   ye = repmat ([1 2], 1, 40);  yet = repmat ([1 2], 1, 200);
%!   Xe = [6 * ye + randn(1, 80); randn(60, 80)];
%!   Xet = [6 * yet + randn(1, 400); randn(60, 400)];
%!   [L, ~, r] = metriclearn (Xe, ye, "verbose", false);
%!   assert (knn3 (L * Xe, ye, L * Xet, yet) <= knn3 (Xe, ye, Xet, yet));
%!   assert (r.heldout.chosen <= r.heldout.euclidean);
%! end

%!test
%! % Fewer dimensions: L is DIMS-by-D, and the check compares every map
%! % with the first start (the points' principal directions).
%! X4 = [X; randn(2, 80)];
%! [L, h, r] = metriclearn (X4, y, "verbose", false, "dims", 1);
%! assert (size (L), [1 4]);
%! assert (strfind (r.start, "its first 1 principal directions") > 0);
%! assert (knn3 (L * X4, y, L * [Xt; randn(2, 200)], yt) < knn3 (X, y, Xt, yt) / 2);
%! L = metriclearn (X4, y, "verbose", false, "dims", 2, "L0", "pca", "folds", 0, "iterations", 0);
%! Z = X4 - mean (X4, 2);
%! [V, e] = eig (Z * Z');
%! [~, o] = sort (diag (e), "descend");
%! assert (abs (L * V(:, o(1:2))), abs (L(1) / V(1, o(1))) * eye (2), 1e-9 * abs (L(1)));

%!error <X has 80 rows and LABELS 80 entries; pass one point per column \(X', labels\)> metriclearn (X', y)
%!error <X has 80 columns \(points\) but LABELS has 79 entries> metriclearn (X, y(2:end))
%!error <X holds 1 NaN or Inf entries \(the first at row 2, column 5\)> metriclearn (setfield (struct ("X", X), "X", [X(:, 1:4), [1; NaN], X(:, 6:end)]).X, y)
%!error <X holds 1 NaN or Inf entries> metriclearn ([X(:, 1:end-1), [Inf; 0]], y)
%!error <LABELS hold one class only> metriclearn (X, ones (1, 80))
%!error <class 2 has 3 point\(s\); every class needs at least k \+ 1 = 4> metriclearn (X(:, 1:7), y(1:7), "k", 3)
%!error <class "b" has 1 point\(s\)> metriclearn (X(:, 1:5), {"a", "a", "b", "a", "a"}, "k", 1)
%!error <LABELS hold NaN at point 1> metriclearn (X, [NaN, y(2:end)])
%!error <LABELS are complex> metriclearn (X, y + 1i)
%!error <LABELS missing; call metriclearn \(X, LABELS\)> metriclearn (X)
%!error <all 90 points of X are the same> metriclearn (zeros (5, 90), repmat (1:3, 1, 30))
%!error <option "L0" is all zeros> metriclearn (X, y, "L0", zeros (2))
%!error <option "memory" must be a whole number from 1 to 1000> metriclearn (X, y, "memory", Inf)
%!error <option "verbose" must be true or false> metriclearn (X, y, "verbose", NaN)
%!error <option "k" must be a whole number from 1 to 100> metriclearn (X, y, "k", single (2.5))
%!error <LABELS must be numeric, logical, char or a cell array of strings, not struct> metriclearn (X, struct ("a", y))
%!error <X must be a real, non-empty numeric matrix> metriclearn ({X}, y)
%!error <X must be a real, non-empty numeric matrix> metriclearn (X + 1i, y)
%!error <unknown option "search"; the options are k, impostors, dims, L0,> metriclearn (X, y, "search", "tree")
%!error <option "k" must be a whole number from 1 to 100> metriclearn (X, y, "k", 0)
%!error <option "folds" must be 0 \(no check\) or a whole number from 2 to 10> metriclearn (X, y, "folds", 1)
%!error <option "L0" must be "auto", "identity", "within", "pca" or a real, finite matrix of 2 columns> metriclearn (X, y, "L0", eye (3))
%!error <option "L0" has 2 rows; a map of 1 dimensions \(option "dims"\) has 1> metriclearn (X, y, "L0", eye (2), "dims", 1)
%!error <option "dims" must be a whole number from 1 to 2 \(the rows of X\)> metriclearn (X, y, "dims", 3)
%!error <options come in name-value pairs> metriclearn (X, y, "k")
