function [L, history, report] = checked_fit (X, y, fold, opt, report)
  % The start, the number of iterations and the map, each chosen by the
  % 3-NN error of the points held out (FOLD > 0) with the map learned on
  % the others; see the help.
  F = max (fold);
  n = columns (X);
  checked = fold > 0;
  part = @(f) fold != f;                      % the learning points of part F
  % The Euclidean metric is the baseline every choice must beat; a map of
  % fewer dimensions must beat its first start (the principal directions).
  square = opt.dims == rows (X);
  euclid = misses_per_part (X, y, fold, repmat ({eye(rows (X))}, 1, F));
  report.heldout.euclidean = mean (euclid(checked));
  base = euclid;
  % 1. The start.
  kinds = start_kinds (opt.L0);
  best = struct ("kind", kinds{1}, "misses", [], "error", Inf);
  starts = cell (1, F);
  for s = 1:numel (kinds)
    maps = cell (1, F);
    for f = 1:F
      [maps{f}, name] = starting_map (kinds{s}, X(:, part (f)), y(part (f)), opt.k, opt.dims);
    end
    w = misses_per_part (X, y, fold, maps);
    if (s == 1 && ! square)
      base = w;
    end
    if (s == 1 || better (w(checked), best.misses(checked), base(checked), opt.evidence))
      best = struct ("kind", kinds{s}, "misses", w, "error", mean (w(checked)));
      starts = maps;
      report.start = name;
    end
  end
  report.heldout.start = best.error;
  chosen = struct ("t", 0, "misses", best.misses, "error", best.error);
  if (square && ! strcmp (best.kind, "identity") && ! better (best.misses(checked), base(checked), base(checked), opt.evidence))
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
    if (chosen.error < report.heldout.euclidean || ! square)
      L = starting_map (best.kind, X, y, opt.k, opt.dims);
      report.returned = sprintf ("the start (%s) from all %d points: no learned map beat it by more than the noise of the check", ...
                                 report.start, n);
    else
      report.start = "identity";
      report.returned = "the identity (the Euclidean metric): no start or learned map beat it by more than the noise of the check";
    end
  else
    fit = advance (new_fit (starting_map (best.kind, X, y, opt.k, opt.dims), X, y, opt, 0), chosen.t);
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
  % class).
  k = min (3, columns (Zfit));
  R = nearest_in (Zfit, Zcheck, k);
  v = reshape (yfit(R), size (R));            % (one column stays a column)
  vote = v(1, :);
  if (k == 3)
    two = v(2, :) == v(3, :);
    vote(two) = v(2, two);
  end
  wrong = vote != ycheck;
end
