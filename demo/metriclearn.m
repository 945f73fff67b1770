function [L, history, report] = metriclearn (X, labels, varargin)
  % METRICLEARN  Learn a linear metric for k-nearest-neighbour classification.
  %   [L, HISTORY, REPORT] = METRICLEARN (X, LABELS) learns a D-by-D matrix
  %   L such that Euclidean distances between the columns of L*X classify
  %   new points by their 3 nearest neighbours better than distances
  %   between the columns of X. X is D-by-N, one point per column; LABELS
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
  %      Euclidean metric either, the identity. It never returns a map that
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
  %     "L0"          the start: "auto" (as above), "identity", "within"
  %                   (the within-class spread whitened, shrunk by 0.3) or
  %                   a D-by-D matrix for X as given (scaled as the other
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
    [L0, report.start] = starting_map (first_start (opt.L0), X, y, opt.k);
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

% ---- the held-out check ----------------------------------------------------------

function [L, history, report] = checked_fit (X, y, fold, opt, report)
  % The start, the number of iterations and the map, each chosen by the
  % 3-NN error of the points held out (FOLD > 0) with the map learned on
  % the others; see the help.
  F = max (fold);
  n = columns (X);
  checked = fold > 0;
  part = @(f) fold != f;                      % the learning points of part F
  % The Euclidean metric is the baseline every choice must beat.
  base = misses_per_part (X, y, fold, repmat ({eye(rows (X))}, 1, F));
  report.heldout.euclidean = mean (base(checked));
  % 1. The start.
  kinds = start_kinds (opt.L0);
  best = struct ("kind", kinds{1}, "misses", [], "error", Inf);
  starts = cell (1, F);
  for s = 1:numel (kinds)
    maps = cell (1, F);
    for f = 1:F
      [maps{f}, name] = starting_map (kinds{s}, X(:, part (f)), y(part (f)), opt.k);
    end
    w = misses_per_part (X, y, fold, maps);
    if (s == 1 || better (w(checked), best.misses(checked), base(checked), opt.evidence))
      best = struct ("kind", kinds{s}, "misses", w, "error", mean (w(checked)));
      starts = maps;
      report.start = name;
    end
  end
  report.heldout.start = best.error;
  chosen = struct ("t", 0, "misses", best.misses, "error", best.error);
  if (! strcmp (best.kind, "identity") && ! better (best.misses(checked), base(checked), base(checked), opt.evidence))
    chosen.error = report.heldout.euclidean;  % (a start that only ties the Euclidean metric is still the start)
  end
  % 2. The fits, all parts in step, checked after 1, 2, 4, ... iterations.
  fits = cell (1, F);
  for f = 1:F
    fits{f} = new_fit (starts{f}, X(:, part (f)), y(part (f)), opt, f);
  end
  t = 1;
  while (true)
    maps = cell (1, F);
    for f = 1:F
      fits{f} = advance (fits{f}, t);
      maps{f} = fits{f}.L;
    end
    w = misses_per_part (X, y, fold, maps);
    for f = 1:F
      if (! isempty (fits{f}.history))
        fits{f}.history(end).heldout = mean (w(fold == f));
      end
    end
    if (opt.verbose)
      printf ("    held-out 3-NN error after %d iterations: %.2f %% (Euclidean %.2f %%, start %.2f %%)\n", ...
              t, 100 * mean (w(checked)), 100 * report.heldout.euclidean, 100 * report.heldout.start);
    end
    if (mean (w(checked)) < chosen.error && better (w(checked), base(checked), base(checked), opt.evidence))
      chosen = struct ("t", min (t, max (cellfun (@(fit) fit.iteration, fits))), "misses", w, "error", mean (w(checked)));
    end
    if (all (cellfun (@(fit) fit.done, fits)) || t >= opt.iterations || (t >= 32 && t >= 8 * chosen.t))
      break;
    end
    t = min (2 * t, opt.iterations);
  end
  history = [cellfun(@(fit) fit.history, fits, "UniformOutput", false){:}];
  if (isempty (history))
    history = no_history ();
  end
  report.heldout.chosen = chosen.error;
  report.iterations = chosen.t;
  % 3. The map returned.
  if (chosen.t == 0)
    L = [];
    if (chosen.error < report.heldout.euclidean)
      L = starting_map (best.kind, X, y, opt.k);
      report.returned = sprintf ("the start (%s) from all %d points: no learned map beat it by more than the noise of the check", ...
                                 report.start, n);
    else
      report.start = "identity";
      report.returned = "the identity (the Euclidean metric): no start or learned map beat it by more than the noise of the check";
    end
  else
    fit = advance (new_fit (starting_map (best.kind, X, y, opt.k), X, y, opt, 0), chosen.t);
    L = fit.L;
    history = [history, fit.history];
    report.returned = sprintf ("the map learned on all %d points for the %d iterations from the start (%s) that the check chose", ...
                               n, chosen.t, report.start);
  end
end

function yes = better (w, than, base, z)
  % Whether the misses W are fewer than the misses THAN and beat the
  % Euclidean metric's misses BASE by more than the noise of the check:
  % of the points where the two disagree, W gets so many right that a fair
  % coin would do as well with a chance of at most 1 - Phi(Z) (Z standard
  % errors; an exact sign test, so that two points out of two are not yet
  % evidence).
  yes = isempty (than) || sum (w) < sum (than);
  if (yes)
    wins = sum (base & ! w);
    losses = sum (w & ! base);
    yes = wins > losses && coin_tail (wins, wins + losses) <= erfc (z / sqrt (2)) / 2;
  end
end

function p = coin_tail (w, m)
  % The chance of W or more heads in M tosses of a fair coin.
  i = w:m;
  p = sum (exp (gammaln (m + 1) - gammaln (i + 1) - gammaln (m - i + 1) - m * log (2)));
end

function w = misses_per_part (X, y, fold, maps)
  % For every point held out (FOLD > 0), whether the 3-NN vote of its part's
  % learning points under that part's map (MAPS{f}) misses its class.
  w = false (1, columns (X));
  for f = 1:numel (maps)
    fit = fold != f;
    held = fold == f;
    w(held) = knn_misses (maps{f} * X(:, fit), y(fit), maps{f} * X(:, held), y(held));
  end
end

function wrong = knn_misses (Zfit, yfit, Zcheck, ycheck)
  % Whether 3-NN classification of each column of ZCHECK by the columns of
  % ZFIT misses its class (a tied vote goes to the nearest neighbour's
  % class), by blocks of distances; LOWESTSET picks the neighbours.
  wrong = false (1, columns (Zcheck));
  k = min (3, columns (Zfit));
  sq = sumsq (Zfit, 1)';
  width = max (1, floor (2 ^ 21 / columns (Zfit)));
  for s = 1:width:columns (Zcheck)
    b = s:min (s + width - 1, columns (Zcheck));
    [~, R] = lowestset (sq - 2 * Zfit' * Zcheck(:, b), k);
    v = reshape (yfit(R), size (R));          % (a one-column block stays a column)
    vote = v(1, :);
    if (k == 3)
      two = v(2, :) == v(3, :);
      vote(two) = v(2, two);
    end
    wrong(b) = vote != ycheck(b);
  end
end

function fold = check_folds (y, F, k)
  % The part each point is held out in (0: never held out). Up to 5,000
  % points: F parts, the points of each class dealt out in turn; a class
  % too small to keep k + 1 learning points in every part is never held
  % out. Above: one part of at most 5,000 points, evenly spaced within
  % every class.
  n = numel (y);
  fold = zeros (1, n);
  if (F == 0)
    return;
  end
  if (n <= 5000)
    if (n > 2000)
      F = min (F, 3);                         % larger parts: three are enough, and cost less
    end
    for c = 1:max (y)
      own = find (y == c);
      if (numel (own) - ceil (numel (own) / F) >= k + 1)
        fold(own) = mod (0:numel (own) - 1, F) + 1;
      end
    end
  else
    part = n / F;
    for c = 1:max (y)
      own = find (y == c);
      take = min (round (numel (own) * part / n), numel (own) - k - 1);
      if (take > 0)
        fold(own(unique (round (linspace (1, numel (own), take + 2)(2:end-1))))) = 1;
      end
    end
  end
  if (numel (unique (y(fold > 0))) < 2 && max (fold) > 0)
    fold(:) = 0;                              % a check of one class tells nothing
  end
end

function s = check_name (fold)
  F = max ([fold, 0]);
  if (F == 0)
    s = "none";
  elseif (F == 1)
    s = sprintf ("%d of %d points held out", sum (fold == 1), numel (fold));
  else
    s = sprintf ("%d folds of %d points", F, sum (fold > 0));
  end
end

% ---- the start -------------------------------------------------------------------

function kinds = start_kinds (L0)
  % The starts the check chooses among, the identity first.
  if (isnumeric (L0))
    kinds = {L0};
  elseif (strcmp (L0, "auto"))
    kinds = {"identity", 0.1, 0.3, 0.6};
  elseif (strcmp (L0, "within"))
    kinds = {0.3};
  else
    kinds = {"identity"};
  end
end

function kind = first_start (L0)
  kind = start_kinds (L0){1};
end

function [L, name] = starting_map (kind, X, y, k)
  % The start of one fit: the identity, the within-class spread whitened
  % and shrunk by KIND (a fraction) towards the identity, or the caller's
  % matrix; each scaled so that the points lie at a mean squared distance
  % of 3 from their K targets.
  d = rows (X);
  if (ischar (kind))
    L = eye (d);
    name = "identity";
  elseif (isscalar (kind))
    L = whitening (X, y, kind);
    name = sprintf ("within-class whitening, shrunk by %.1f", kind);
  else
    L = kind;
    name = "the given L0";
  end
  Z = L * X;
  spread = mean (target_gaps (Z, target_neighbours (Z, y, k))(:));
  if (spread > 0)
    L *= sqrt (3 / spread);
  end
end

function L = whitening (X, y, shrink)
  % The map that whitens the within-class spread S, shrunk towards the
  % identity: ((1 - SHRINK) S + SHRINK mean (eig (S)) I) ^ (-1/2).
  d = rows (X);
  means = zeros (d, max (y));
  for c = 1:max (y)
    means(:, c) = mean (X(:, y == c), 2);
  end
  W = X - means(:, y);
  S = (W * W') / columns (X);
  S = (1 - shrink) * S + shrink * trace (S) / d * eye (d);
  [V, e] = eig ((S + S') / 2);
  e = diag (e);
  if (! (max (e) > 0))
    L = eye (d);                              % no spread within the classes: nothing to whiten
    return;
  end
  L = diag (1 ./ sqrt (max (e, 1e-12 * max (e)))) * V';
end

function [X, unit] = normalise (X)
  % X moved by an offset and scaled to mean 0 and a mean squared length of
  % 1 (UNIT the scale): first scaled by its largest entry (no overflow),
  % then moved to its first point (a feature equal in every point becomes
  % exactly 0), then centred. Distances keep their ratios.
  top = max (abs (X(:)));
  X /= top;
  X -= X(:, 1);
  again = max (abs (X(:)));
  X /= again;
  X -= mean (X, 2);
  spread = sqrt (mean (sumsq (X, 1)));
  X /= spread;
  unit = top * again * spread;
end

% ---- one fit: L-BFGS in stages, resumable ---------------------------------------

function fit = new_fit (L, X, y, opt, index)
  % A fit of the margin loss on the points X from the map L; ADVANCE runs it.
  d = rows (X);
  m = opt.memory;
  fit = struct ("L", L, "X", X, "y", y, "opt", opt, "index", index, "iteration", 0, "stage", 0, ...
                "done", false, "instage", false, "T", [], "P", [], "Q", [], "layout", [], ...
                "f", [], "g", [], "previous", [], ...
                "S", zeros (d * d, m), "Y", zeros (d * d, m), "rho", zeros (1, m), "kept", [], ...
                "stage_start", Inf, "history", no_history ());
end

function fit = advance (fit, last)
  % FIT run on until it has made LAST iterations in all, or has ended: a
  % stage whose targets are those of the stage before, a stage after which
  % the last stage gained less than TOL, STAGES stages, or a line search
  % that finds no lower loss. Each stage finds the targets and the impostor
  % lists in the map it starts from and keeps them; the step pairs carry
  % over from one stage to the next.
  opt = fit.opt;
  X = fit.X;
  y = fit.y;
  [d, n] = size (X);
  while (fit.iteration < last && ! fit.done)
    if (! fit.instage)
      if (fit.stage >= opt.stages)
        fit.done = true;
        break;
      end
      T = target_neighbours (fit.L * X, y, opt.k);
      if (fit.stage > 0 && isequal (T, fit.T))
        fit.done = true;                      % the targets stay: nothing more to learn
        break;
      end
      if (fit.stage > 1 && fit.f > (1 - opt.tol) * fit.stage_start)
        fit.done = true;                      % the last stage gained little: the next would gain less
        break;
      end
      if (fit.stage > 0)
        fit.stage_start = fit.f;              % the loss where the last stage ended, over its targets
      end
      fit.stage++;
      Z = fit.L * X;
      fit.T = T;
      [fit.P, fit.Q] = impostor_lists (Z, y, opt.impostors);
      fit.layout = block_layout (locality_order (Z), T, fit.P, fit.Q, opt.columns);
      [fit.f, fit.g] = margin_loss (Z, X, fit.layout);
      if (opt.record)
        fit.previous = active_pairs (Z, T, fit.P, fit.Q);
      end
      fit.instage = true;
    end
    fit = iterate (fit);
  end
end

function fit = iterate (fit)
  % One quasi-Newton iteration of FIT within its stage, with a line search
  % by halving until the loss falls enough (Armijo); the stage ends when no
  % step lowers the loss or the gain falls below TOL of the loss.
  opt = fit.opt;
  [d, n] = size (fit.X);
  t0 = tic ();
  g = fit.g;
  L = fit.L;
  p = -two_loop (g(:), fit.S, fit.Y, fit.rho, fit.kept);
  slope = g(:)' * p;
  if (! (slope < 0))                         % not a descent direction: start afresh
    fit.kept = [];
    p = -g(:);
    slope = g(:)' * p;
  end
  if (isempty (fit.kept) && fit.iteration == 0)
    a = min (1, 1 / norm (g(:)));
  elseif (isempty (fit.kept))
    a = min (1, 0.1 * norm (L, "fro") / norm (g(:)));   % a learned L moves less
  else
    a = 1;
  end
  accepted = false;
  for tries = 1:40
    Lnew = L + a * reshape (p, d, d);
    Znew = Lnew * fit.X;
    [fnew, gnew] = margin_loss (Znew, fit.X, fit.layout);
    if (fnew <= fit.f + 1e-4 * a * slope)
      accepted = true;
      break;
    end
    a /= 2;
  end
  if (! accepted)
    % No step along this direction lowers the loss: L is as good as the
    % line search can tell, and the stage ends.
    fit.instage = false;
    if (! (slope < 0) || ! (norm (g(:)) > 0))
      fit.done = true;                        % a zero gradient: nothing to learn from here
    end
    return;
  end
  s = a * p;
  yv = gnew(:) - g(:);
  if (s' * yv > 1e-10 * norm (s) * norm (yv))
    kept = fit.kept;
    if (numel (kept) < opt.memory)
      col = numel (kept) + 1;
    else
      col = kept(1);
      kept(1) = [];
    end
    historystore (s, yv, fit.S, fit.Y, 0, int32 (col));
    fit.rho(col) = 1 / (s' * yv);
    kept(end+1) = col;
    fit.kept = kept;
  end
  drop = fit.f - fnew;
  fit.L = Lnew;
  fit.f = fnew;
  fit.g = gnew;
  fit.iteration++;
  if (drop < opt.tol * abs (fnew))
    fit.instage = false;
  end
  if (! opt.record)
    return;                                   % (no history asked for: no count of its pairs)
  end
  [active, triples] = active_pairs (Znew, fit.T, fit.P, fit.Q);
  [left, entered] = bothonly (fit.previous, active);
  fit.previous = active;
  h.fit = fit.index;
  h.points = n;
  h.stage = fit.stage;
  h.iteration = fit.iteration;
  h.loss = fnew;
  h.active = triples;
  h.impostors = numel (active);
  h.entered = numel (entered);
  h.left = numel (left);
  h.candidates = numel (fit.P);
  h.step = norm (s);
  h.gradient = norm (gnew(:));
  h.heldout = NaN;
  h.seconds = toc (t0);
  h.line = progress_line (h);
  fit.history(end+1) = h;
  if (opt.verbose)
    printf ("%s\n", h.line);
  end
end

% ---- arguments ------------------------------------------------------------------

function [X, y, names, opt] = check_arguments (who, X, labels, args)
  % Every argument checked before any work; LABELS become class numbers
  % 1..C (NAMES the classes, in sorted order).
  if (! (isnumeric (X) || islogical (X)) || ! isreal (X) || ndims (X) != 2 || isempty (X))
    error ("%s: X must be a real, non-empty numeric matrix with one point per column", who);
  end
  X = full (double (X));
  [d, n] = size (X);
  [y, names] = label_numbers (who, labels);
  if (numel (y) != n)
    if (numel (y) == d)
      error ("%s: X has %d rows and LABELS %d entries; pass one point per column (X', labels)", who, d, numel (y));
    end
    error ("%s: X has %d columns (points) but LABELS has %d entries; give one label per point", who, n, numel (y));
  end
  bad = find (! isfinite (X));
  if (! isempty (bad))
    [r, c] = ind2sub (size (X), bad(1));
    error ("%s: X holds %d NaN or Inf entries (the first at row %d, column %d); remove or impute them first", ...
           who, numel (bad), r, c);
  end
  opt = options (who, args, d);
  if (all (all (X == X(:, 1))))
    error ("%s: all %d points of X are the same; there is no distance to learn a metric for", who, n);
  end
  if (isnumeric (opt.L0) && ! any (opt.L0(:)))
    error ("%s: option \"L0\" is all zeros; give a map with at least one nonzero entry", who);
  end
  if (numel (names) < 2)
    error ("%s: LABELS hold one class only; a metric that tells classes apart needs at least two", who);
  end
  sizes = accumarray (y(:), 1)';
  [smallest, c] = min (sizes);
  if (! any (strcmpi ("k", args(1:2:end))))
    opt.k = max (1, min (opt.k, smallest - 1));   % the default fits the smallest class
  end
  if (smallest < opt.k + 1)
    error ("%s: class %s has %d point(s); every class needs at least k + 1 = %d (lower \"k\" or leave that class out)", ...
           who, names{c}, smallest, opt.k + 1);
  end
end

function [y, names] = label_numbers (who, labels)
  % Class numbers 1..C for numeric, logical, char or cellstr labels, and
  % the names of the classes as the caller wrote them. Integer classes are
  % told apart as they are (int64 labels above 2^53 stay apart).
  if (iscellstr (labels) || (ischar (labels) && rows (labels) > 1))
    [u, ~, y] = unique (cellstr (labels)(:));   % (a char matrix: one row per point)
    names = cellfun (@(s) ["\"" s "\""], u', "UniformOutput", false);
  elseif (ischar (labels))
    [u, ~, y] = unique (labels(:));
    names = arrayfun (@(c) ["'" c "'"], u', "UniformOutput", false);
  elseif ((isnumeric (labels) || islogical (labels)) && ! isreal (labels))
    error ("%s: LABELS are complex; give each point a real class number, or a name", who);
  elseif (isnumeric (labels) || islogical (labels))
    labels = full (labels(:));
    if (isfloat (labels) && any (isnan (labels)))
      error ("%s: LABELS hold NaN at point %d; give every point a class", who, find (isnan (labels), 1));
    end
    [u, ~, y] = unique (labels);
    if (isinteger (u) || islogical (u))
      names = arrayfun (@(c) sprintf ("%d", c), u', "UniformOutput", false);
    else
      names = arrayfun (@(c) sprintf ("%.15g", c), u', "UniformOutput", false);
    end
  else
    error ("%s: LABELS must be numeric, logical, char or a cell array of strings, not %s", who, class (labels));
  end
  y = double (y(:)');
end

function opt = options (who, args, d)
  % The options table: name, default, check, what the check expects.
  % One row per option (the call form rule(...) keeps the spaces of the checks out of matrix context).
  rule = @(varargin) varargin;
  % A number: a real, non-sparse numeric scalar that is not NaN, of any
  % numeric class (it is used as a double); a whole number in LO..HI.
  number = @(v, lo, hi) isscalar (v) && isnumeric (v) && isreal (v) && ! issparse (v) ...
                        && double (v) >= lo && double (v) <= hi;
  whole = @(v, lo, hi) number (v, lo, hi) && double (v) == fix (double (v));
  table = [
    rule("k", 3, @(v) whole (v, 1, 100), "a whole number from 1 to 100");
    rule("impostors", 10, @(v) whole (v, 1, 1000), "a whole number from 1 to 1000");
    rule("L0", "auto", @(v) (ischar (v) && any (strcmp (v, {"auto", "identity", "within"}))) || (isnumeric (v) && isreal (v) && isequal (size (v), [d d]) && all (isfinite (v(:)))), sprintf ("\"auto\", \"identity\", \"within\" or a real, finite %d-by-%d matrix", d, d));
    rule("folds", 5, @(v) whole (v, 0, 0) || whole (v, 2, 10), "0 (no check) or a whole number from 2 to 10");
    rule("evidence", 1, @(v) number (v, 0, 10), "a number from 0 to 10");
    rule("iterations", 256, @(v) whole (v, 0, 1e6), "a whole number from 0 to 1e6");
    rule("stages", 40, @(v) whole (v, 1, 1e4), "a whole number from 1 to 10000");
    rule("tol", 1e-3, @(v) number (v, 0, 1) && v < 1, "a number from 0 to below 1");
    rule("largest", Inf, @(v) whole (v, 1, Inf), "a whole number, at least 1, or Inf");
    rule("memory", 10, @(v) whole (v, 1, 1000), "a whole number from 1 to 1000");
    rule("columns", 32767, @(v) whole (v, 64, 32767), "a whole number from 64 to 32767");
    rule("verbose", true, @(v) isscalar (v) && (islogical (v) || isnumeric (v)) && isreal (v) && any (double (v) == [0 1]), "true or false")
  ];
  opt = cell2struct (table(:, 2), table(:, 1), 1);
  if (mod (numel (args), 2) != 0)
    error ("%s: options come in name-value pairs; got an odd number of arguments after LABELS", who);
  end
  for i = 1:2:numel (args)
    name = args{i};
    row = [];
    if (ischar (name))
      row = find (strcmpi (name, table(:, 1)));
    end
    if (isempty (row))
      error ("%s: unknown option %s; the options are %s", who, disp_name (name), strjoin (table(:, 1)', ", "));
    end
    value = args{i+1};
    if (! table{row, 3} (value))
      error ("%s: option \"%s\" must be %s", who, table{row, 1}, table{row, 4});
    end
    if (isnumeric (value))
      value = full (double (value));           % (integer and single options act as doubles)
    end
    opt.(table{row, 1}) = value;
  end
  opt.verbose = logical (opt.verbose);
end

function s = disp_name (name)
  if (ischar (name))
    s = ["\"" name "\""];
  else
    s = sprintf ("(a %s, not a name)", class (name));
  end
end

% ---- the steps of the learner ---------------------------------------------------

% ---- targets, impostor candidates, loss ----------------------------------------

function T = target_neighbours (Z, y, k)
  % The K nearest points of the own class of every point (K-by-N, nearest
  % first), by blocks of exact distances; LOWESTSET picks them (among equal
  % distances the lower column number first).
  n = columns (Z);
  T = zeros (k, n);
  for c = 1:max (y)
    m = find (y == c);
    Zm = Z(:, m);
    sq = sumsq (Zm, 1);
    width = max (1, floor (2 ^ 21 / numel (m)));
    for s = 1:width:numel (m)
      b = s:min (s + width - 1, numel (m));
      D = sq' + sq(b) - 2 * (Zm' * Zm(:, b));
      D(sub2ind (size (D), b, 1:numel (b))) = Inf;   % not its own target
      [~, R] = lowestset (D, k);
      T(:, m(b)) = m(R);
    end
  end
end

function D = target_gaps (Z, T)
  % The squared distance of every point to each of its targets T (K-by-N,
  % as T).
  D = reshape (pairgap (Z, repmat (1:columns (Z), rows (T), 1), T), size (T));
end

function [P, Q] = impostor_lists (Z, y, m)
  % The M nearest points of other classes of every point (all of them where
  % there are fewer), as pairs (P(j), Q(j)) sorted by P, nearest first; by
  % blocks of exact distances, LOWESTSET picking them (among equal
  % distances the lower column number first).
  n = columns (Z);
  Q = cell (1, n);
  for c = 1:max (y)
    mine = find (y == c);
    others = find (y != c);
    Zo = Z(:, others);
    sq = sumsq (Zo, 1)';
    take = min (m, numel (others));
    width = max (1, floor (2 ^ 21 / numel (others)));
    for s = 1:width:numel (mine)
      b = mine(s:min (s + width - 1, numel (mine)));
      [~, R] = lowestset (sq - 2 * (Zo' * Z(:, b)), take);
      Q(b) = num2cell (reshape (others(R), take, []), 1);
    end
  end
  P = repelem (1:n, cellfun (@numel, Q));
  Q = vertcat (Q{:})';
end

function layout = block_layout (near, T, P, Q, limit)
  % The columns of the MARGINLOSS calls. Every point has a column with its
  % targets and up to SLOTS impostor candidates; a point with more gets
  % copies of itself for the rest. Columns are cut into blocks of at most
  % 32767 (int16): the block's own columns, the points they name (with
  % themselves as targets and no impostors: they add nothing but take the
  % gradient), and a last column of Inf, the "no impostor" mark, whose
  % distance to any point is Inf.
  [k, n] = size (T);
  count = accumarray (P(:), 1, [n 1])';
  % Impostor rows per column: few enough that rarely used rows cost little,
  % many enough that few points need copies (each copy costs a column and
  % the taking back of its pull terms).
  best = Inf;
  for r = 2 .^ (3:max (3, min (10, floor (log2 ((limit - 1) / 4)))))
    cols = sum (max (1, ceil (count / r)));
    cost = r * cols + 64 * (cols - n);
    if (cost < best)
      best = cost;
      slots = r;
    end
  end
  copies = max (1, ceil (count / slots));
  % Columns in an order that keeps near points together, so that a block
  % names few points outside itself.
  c = copies(near);
  group = repelems (1:n, [1:n; c]);
  owner = near(group);
  starts = cumsum ([1, c(1:end-1)]);
  slot = (1:numel (owner)) - starts(group);   % which copy of its owner a column is (0: the point itself)
  first = [0, cumsum(count)];                 % P is sorted: point p owns first(p)+1..first(p+1)
  % Copies of a point carry its pull terms again, taken back after the
  % calls: the extra pull terms of the points with copies are
  % 1/2 trace (Z * A * Z') with A the weighted Laplacian of their target
  % pairs, and their gradient is Z * A.
  extra = copies - 1;
  again = find (extra);
  layout.again = [];
  if (! isempty (again))
    p = repmat (again, k, 1)(:)';
    t = T(:, again)(:)';
    w = repmat (extra(again), k, 1)(:)';
    layout.again = sparse ([p, t, p, t], [p, t, t, p], [w, w, -w, -w], n, n);
  end
  layout.blocks = {};
  limit -= 1;                                 % columns besides the Inf one
  limit = min (limit, max (64, floor (2 ^ 22 / slots)));   % the rows of a block in work: 32 MB at most
  s = 1;
  width = min (numel (owner), limit);
  where = zeros (1, n);                       % local column of a point in the block at hand
  while (s <= numel (owner))
    while (true)
      j = s:min (s + width - 1, numel (owner));
      own = owner(j);
      primary = own(slot(j) == 0);
      % The impostor rows of the block's columns: entries first+1..first+count of Q.
      at = first(own) + slot(j) * slots + (1:slots)';
      has = at <= first(own + 1);
      Ib = zeros (slots, numel (j));
      Ib(has) = Q(at(has));
      if (numel (primary) == n)
        named = [];                           % every point has its column here: none named outside
      else
        named = unique ([reshape(T(:, own), 1, []), Ib(has)']);
        named = named(! ismember (named, primary));
      end
      if (numel (j) + numel (named) <= limit || width == 1)
        break;
      end
      width = max (1, floor (width * 0.7));
    end
    cols = [own, named];
    where(primary) = find (slot(j) == 0);
    where(named) = numel (j) + (1:numel (named));
    pad = numel (cols) + 1;
    Ib(has) = where(Ib(has));
    Ib(! has) = pad;
    b.cols = cols;
    b.work = numel (j);
    b.T = int16 ([reshape(where(T(:, own)), k, []), repmat(numel (j) + (1:numel (named) + 1), k, 1)]);
    b.I = [int16(Ib), repmat(int16 (pad), slots, numel (named) + 1)];
    [b.unique, ~, to] = unique (cols);
    if (numel (b.unique) < numel (cols))
      b.fold = sparse (1:numel (cols), to, 1, numel (cols), numel (b.unique));
    else
      b.fold = [];
    end
    layout.blocks{end+1} = b;
    where(cols) = 0;
    s = j(end) + 1;
    width = min (ceil (width * 1.5), limit);
  end
  layout.columns = numel (owner);
end

function order = locality_order (Z)
  % The points by recursive halving along the coordinate of widest spread:
  % points close in the order are close in space. Deterministic (stable sort).
  n = columns (Z);
  order = 1:n;
  stack = [1; n];
  while (! isempty (stack))
    r = stack(:, end);
    stack(:, end) = [];
    if (r(2) - r(1) < 256)
      continue;
    end
    part = order(r(1):r(2));
    [~, axis] = max (max (Z(:, part), [], 2) - min (Z(:, part), [], 2));
    [~, s] = sort (Z(axis, part));
    order(r(1):r(2)) = part(s);
    mid = floor ((r(1) + r(2)) / 2);
    stack = [stack, [r(1); mid], [mid + 1; r(2)]];
  end
end

function [loss, GL] = margin_loss (Z, X, layout)
  % The loss of map L and its gradient with respect to L, for the points
  % Z = L * X, from the layout's targets and impostor candidates
  % (MARGINLOSS over each block).
  [d, n] = size (Z);
  G = zeros (d, n);
  loss = 0;
  inf_column = Inf (d, 1);
  for i = 1:numel (layout.blocks)
    b = layout.blocks{i};
    [lossrow, Gb] = marginloss ([Z(:, b.cols), inf_column], b.T, b.I);
    loss += sum (lossrow(1:b.work));
    if (isempty (b.fold))
      G(:, b.cols) += Gb(:, 1:end-1);
    else
      G(:, b.unique) += Gb(:, 1:end-1) * b.fold;
    end
  end
  % Copies repeated their point's pull terms: take them back.
  if (! isempty (layout.again))
    ZA = Z * layout.again;
    loss -= 0.5 * sum (sum (Z .* ZA));
    G -= ZA;
  end
  GL = G * X';
end

function [active, triples] = active_pairs (Z, T, P, Q)
  % The (point, impostor) pairs with at least one active hinge, as sorted
  % numbers (P - 1) * N + Q, and the number of active triples. A pair is
  % active when closer than the point's farthest reach; only those are
  % compared with every reach.
  n = columns (Z);
  reach = target_gaps (Z, T) + 1;
  dist = pairgap (Z, P, Q);
  on = dist < max (reach, [], 1)(P);
  P = P(on);
  dist = dist(on);
  triples = 0;
  for r = 1:rows (T)                          % a row at a time: memory stays linear
    triples += sum (reach(r, P) > dist);
  end
  active = (P - 1) * n + Q(on);
end

% ---- the optimiser --------------------------------------------------------------

function pick = even_pick (y, m, k)
  % About M points, evenly spaced within each class, every class keeping
  % its share (and at least k + 1 points); all points when M is N.
  n = numel (y);
  if (m >= n)
    pick = 1:n;
    return;
  end
  pick = [];
  for c = 1:max (y)
    own = find (y == c);
    take = min (numel (own), max (k + 1, round (numel (own) * m / n)));
    pick = [pick, own(unique (round (linspace (1, numel (own), take))))];
  end
  pick = sort (pick);
end

function r = two_loop (g, S, Y, rho, kept)
  % The L-BFGS direction H*g from the kept pairs, newest first.
  r = g;
  alpha = zeros (1, numel (kept));
  for i = numel (kept):-1:1
    c = kept(i);
    alpha(i) = rho(c) * (S(:, c)' * r);
    r -= alpha(i) * Y(:, c);
  end
  if (! isempty (kept))
    c = kept(end);
    r *= (S(:, c)' * Y(:, c)) / (Y(:, c)' * Y(:, c));
  end
  for i = 1:numel (kept)
    c = kept(i);
    beta = rho(c) * (Y(:, c)' * r);
    r += (alpha(i) - beta) * S(:, c);
  end
end

function history = no_history ()
  % The history of no iterations: its fields, no elements.
  history = struct ("fit", {}, "points", {}, "stage", {}, "iteration", {}, "loss", {}, "active", {}, "impostors", {}, ...
                    "entered", {}, "left", {}, "candidates", {}, ...
                    "step", {}, "gradient", {}, "heldout", {}, "seconds", {}, "line", {});
end

function s = progress_header ()
  s = sprintf ("%3s %7s %5s %5s %12s %9s %9s %8s %8s %9s %9s %8s", "fit", "points", "stage", "iter", "loss", "triples", ...
               "impostors", "+entered", "-left", "step", "gradient", "ms");
end

function s = progress_line (h)
  s = sprintf ("%3d %7d %5d %5d %12.6g %9d %9d %8d %8d %9.2e %9.2e %8.1f", h.fit, h.points, h.stage, h.iteration, h.loss, ...
               h.active, h.impostors, h.entered, h.left, h.step, h.gradient, 1000 * h.seconds);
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
%!error <unknown option "search"; the options are k, impostors, L0,> metriclearn (X, y, "search", "tree")
%!error <option "k" must be a whole number from 1 to 100> metriclearn (X, y, "k", 0)
%!error <option "folds" must be 0 \(no check\) or a whole number from 2 to 10> metriclearn (X, y, "folds", 1)
%!error <option "L0" must be "auto", "identity", "within" or a real, finite 2-by-2 matrix> metriclearn (X, y, "L0", eye (3))
%!error <options come in name-value pairs> metriclearn (X, y, "k")
