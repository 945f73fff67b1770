function result = metricdemo (X, labels, varargin)
  % METRICDEMO  Learn a metric for k-NN classification and show what it gains.
  %   METRICDEMO () runs on the wine recognition data shipped in data/wine.csv
  %   (178 wines, 13 chemical measurements, 3 cultivars).
  %   METRICDEMO (X, LABELS) runs on your own data: X is N-by-D, one point
  %   per row, LABELS has N entries (numbers, logicals, characters or a cell
  %   array of strings; every class needs at least K + 1 points).
  %   METRICDEMO (..., NAME, VALUE) passes options on to METRICLEARN ("k",
  %   "stages", "iterations", "tol", ...; see its help) and takes two of its
  %   own:
  %     "png"      where the picture goes ("metricdemo.png"; "" for none)
  %     "splits"   held-out checks: learn on 2/3, classify the other 1/3 (5)
  %
  %   Every feature is centred and scaled to unit variance first; the metric
  %   is then learned by METRICLEARN, which prints one line per iteration
  %   and a summary. Printed at the end: the leave-one-out K-NN error with
  %   the Euclidean metric on the data as given, after the scaling, and with
  %   the learned metric, then the same comparison on held-out splits (the
  %   leave-one-out error of a metric learned from all points flatters it).
  %   The picture holds the loss per iteration of every fit (each part held
  %   out in turn, then all points) and the data before and after, each
  %   projected on its two principal directions; with METRICLEARN's option
  %   "dims", 2 the map itself is two-dimensional, and the last view shows
  %   it. One colour per class, twelve colours (then other marks).
  %   RESULT holds the learned matrix L (for the scaled data), the scaling
  %   (MU, SIGMA), the error rates (LOO, HELDOUT), the learner's HISTORY,
  %   the scaled points SCALED (one per column) and their class numbers
  %   LABELS.
  %
  %   See also: METRICLEARN, LOOKNN, MARGINLOSS.
  here = fileparts (mfilename ("fullpath"));
  if (nargin > 0 && ischar (X))             % options alone: the shipped data
    if (nargin == 1)
      varargin = {X};
    else
      varargin = [{X, labels}, varargin];
    end
  end
  if (nargin == 0 || ischar (X))
    A = csvread (fullfile (here, "..", "data", "wine.csv"), 1, 0);   % header line skipped
    X = A(:, 1:end-1);
    labels = A(:, end);
    printf ("wine recognition data: %d wines, %d measurements, %d cultivars\n", rows (X), columns (X), numel (unique (labels)));
  end
  given = labels;                             % the caller's labels, for the learner's messages
  [X, labels] = check_points (X, labels);
  opt = struct ("png", "metricdemo.png", "splits", 5, "k", 3);
  learnopts = {};
  if (mod (numel (varargin), 2) != 0)
    error ("metricdemo: options come in name-value pairs; got an odd number of arguments after LABELS");
  end
  for i = 1:2:numel (varargin)
    if (! ischar (varargin{i}))
      error ("metricdemo: option names are strings; argument %d is a %s", i + 2, class (varargin{i}));
    end
    if (any (strcmpi (varargin{i}, {"png", "splits", "k"})))
      opt.(lower (varargin{i})) = varargin{i+1};
    end
    if (! any (strcmpi (varargin{i}, {"png", "splits"})))
      learnopts(end+1:end+2) = varargin(i:i+1);
    end
  end
  if (! (ischar (opt.png) && (isempty (opt.png) || rows (opt.png) == 1)))
    error ("metricdemo: option \"png\" must be a file name, or \"\" for no picture");
  end
  if (! (isscalar (opt.splits) && isnumeric (opt.splits) && isreal (opt.splits) && opt.splits >= 0 ...
         && opt.splits <= 1000 && opt.splits == fix (opt.splits)))
    error ("metricdemo: option \"splits\" must be a whole number from 0 to 1000");
  end
  if (! (isscalar (opt.k) && isnumeric (opt.k) && isreal (opt.k) && opt.k >= 1 && opt.k == fix (opt.k)))
    error ("metricdemo: option \"k\" must be a whole number, at least 1");
  end
  k = full (double (opt.k));
  X = X';                                     % one point per column
  % Standardised from X scaled to a largest magnitude of 1 (the same
  % features), so that the spread of very large values does not overflow.
  top = max (abs (X(:)));
  Xs = X / (top + (top == 0));
  mu = mean (Xs, 2);
  sigma = std (Xs, 0, 2);
  sigma(sigma == 0) = 1;
  Xs = (Xs - mu) ./ sigma;

  t0 = tic ();
  [L, history] = metriclearn (Xs, pick_labels (given, 1:columns (X)), learnopts{:});
  learn_seconds = toc (t0);

  e_raw = looknn (X, labels, k);
  e_scaled = looknn (Xs, labels, k);
  e_learned = looknn (L * Xs, labels, k);
  printf ("\nleave-one-out %d-NN error over %d points (metric learned in %.2f s):\n", k, columns (X), learn_seconds);
  printf ("  Euclidean, data as given        %6.2f%%\n", 100 * e_raw);
  printf ("  Euclidean, features scaled      %6.2f%%\n", 100 * e_scaled);
  printf ("  learned metric                  %6.2f%%\n", 100 * e_learned);

  % Held out: the metric never sees the points it classifies.
  held = zeros (opt.splits, 2);
  state = rand ("state");
  rand ("state", 1);
  keep = 2;                                   % learning points each class keeps: the learner's k + 1
  if (any (strcmpi ("k", learnopts(1:2:end))))
    keep = k + 1;
  end
  for s = 1:opt.splits
    [tr, te] = split_classes (labels, keep);
    Ls = metriclearn (Xs(:, tr), pick_labels (given, tr), learnopts{:}, "verbose", false);
    wrong = @(M) mean (metricclassify (M, Xs(:, tr), labels(tr), Xs(:, te), k) != labels(te));
    held(s, :) = [wrong(eye (rows (Xs))), wrong(Ls)];
  end
  rand ("state", state);
  if (opt.splits > 0)
    printf ("held-out %d-NN error, mean of %d splits (learn on 2/3, classify 1/3):\n", k, opt.splits);
    printf ("  Euclidean, features scaled      %6.2f%%\n", 100 * mean (held(:, 1)));
    printf ("  learned metric                  %6.2f%%\n", 100 * mean (held(:, 2)));
  end

  if (! isempty (opt.png))
    picture (opt.png, history, Xs, L * Xs, labels);
    printf ("picture: %s\n", opt.png);
  end
  result = struct ("L", L, "mu", mu, "sigma", sigma, "loo", [e_raw e_scaled e_learned], ...
                   "heldout", mean (held, 1), "history", history, "scaled", Xs, "labels", labels);
end

function [tr, te] = split_classes (y, keep)
  % Two thirds of every class to learn from (at least KEEP points, where
  % the class has them), the rest to classify, at random.
  tr = [];
  for c = unique (y)
    own = find (y == c);
    own = own(randperm (numel (own)));
    take = min (numel (own), max (keep, round (2 * numel (own) / 3)));
    tr = [tr, own(1:take)];
  end
  tr = sort (tr);
  te = setdiff (1:numel (y), tr);
end

function l = pick_labels (labels, i)
  % The labels of points I, in the caller's form (one row per point of a
  % char matrix).
  if (ischar (labels) && rows (labels) > 1)
    l = labels(i, :);
  else
    l = labels(i);
  end
end

function [X, y] = check_points (X, labels)
  % X one point per row, finite; LABELS one per point, turned into class
  % numbers 1..C (any class METRICLEARN takes).
  if (! (isnumeric (X) || islogical (X)) || ! isreal (X) || ndims (X) != 2 || isempty (X))
    error ("metricdemo: X must be a real, non-empty numeric matrix with one point per row");
  end
  X = full (double (X));
  if (iscellstr (labels) || ischar (labels) && rows (labels) > 1)
    [~, ~, y] = unique (cellstr (labels(:, :)));
  elseif ((isnumeric (labels) || islogical (labels) || ischar (labels)) && isreal (labels))
    if (isfloat (labels) && any (isnan (labels(:))))
      error ("metricdemo: LABELS hold NaN at point %d; give every point a class", find (isnan (labels(:)), 1));
    end
    [~, ~, y] = unique (labels(:));
  else
    error ("metricdemo: LABELS must be numeric, logical, char or a cell array of strings, not %s", class (labels));
  end
  y = y(:)';
  if (numel (y) != rows (X))
    if (numel (y) == columns (X))
      error ("metricdemo: X has %d rows and %d columns and LABELS %d entries; pass one point per row (X', labels)", ...
             rows (X), columns (X), numel (y));
    end
    error ("metricdemo: X has %d rows (points) but LABELS has %d entries; give one label per point", rows (X), numel (y));
  end
  bad = find (! isfinite (X));
  if (! isempty (bad))
    [r, c] = ind2sub (size (X), bad(1));
    error ("metricdemo: X holds %d NaN or Inf entries (the first in point %d, feature %d); remove or impute them first", ...
           numel (bad), r, c);
  end
end

function V = view2 (Z)
  % Z projected on its two principal directions. The scatter matrix about
  % the mean is the sum of the outer products of the differences of every
  % point and the mean, which SPREADFULL sums.
  n = columns (Z);
  S = spreadfull ([Z, mean(Z, 2)], 1:n, repmat (n + 1, 1, n));
  [E, lambda] = eig ((S + S') / 2);
  [~, idx] = sort (diag (lambda), "descend");
  V = E(:, idx(1:min (2, end)))' * (Z - mean (Z, 2));
  if (rows (V) < 2)
    V(2, :) = 0;
  end
end

function picture (file, history, before, after, labels)
  % gnuplot draws without a display; its cairo terminal writes the PNG itself.
  warning ("off", "Octave:gnuplot-graphics");
  warning ("off", "print:nogs");
  graphics_toolkit ("gnuplot");
  f = figure ("visible", "off");
  set (f, "defaultaxesfontsize", 5, "defaulttextfontsize", 5);
  % Axes placed by hand: room on the left of each for its tick labels, above
  % for its title.
  place = @(i) axes ("position", [0.06 + (i - 1) * 0.33, 0.2, 0.25, 0.66]);
  place (1);
  % One line per fit: the parts held out in turn (thin), then the fit on
  % all points whose map is returned (thick).
  hold on;
  fits = [history.fit];
  for part = unique (fits)
    h = history(fits == part);
    plot ([h.iteration], [h.loss], "linewidth", 1 + 2 * (part == 0));
  end
  hold off;
  xlabel ("iteration (thick: the fit on all points)");
  title ("margin loss of each fit");
  classes = unique (labels);
  colours = palette (numel (classes));
  marks = ".ox+*sd";
  projected = {"first two principal directions", "first two principal directions"};
  if (rows (after) <= 2)
    projected{2} = sprintf ("its %d dimension(s), on their principal axes", rows (after));
  end
  views = {view2(before), view2(after)};
  names = {"before: the features scaled", "after: the learned metric"};
  for v = 1:2
    place (v + 1);
    hold on;
    for i = 1:numel (classes)
      P = views{v}(:, labels == classes(i));
      mark = marks(1 + mod (floor ((i - 1) / rows (colours)), numel (marks)));
      plot (P(1, :), P(2, :), mark, "color", colours(1 + mod (i - 1, rows (colours)), :), "markersize", 12);
    end
    hold off;
    title (names{v});
    xlabel (projected{v});
  end
  print (f, file, "-dpngcairo", "-S1800,600");
  close (f);
end

function C = palette (n)
  % Twelve colours far enough apart to tell classes apart, for up to twelve
  % classes; more classes cycle through them with other marks.
  C = [0.12 0.47 0.71; 1.00 0.50 0.05; 0.17 0.63 0.17; 0.84 0.15 0.16; 0.58 0.40 0.74; 0.55 0.34 0.29; ...
       0.89 0.47 0.76; 0.50 0.50 0.50; 0.74 0.74 0.13; 0.09 0.75 0.81; 0.00 0.00 0.55; 0.40 0.80 0.30];
  C = C(1:min (n, rows (C)), :);
end

%!demo
%! % A two-dimensional map of the wine data: the three cultivars apart.
%! r = metricdemo ("dims", 2, "splits", 0, "png", "");
%! Z = r.L * r.scaled;
%! figure ();
%! hold on;
%! for c = unique (r.labels)
%!   plot (Z(1, r.labels == c), Z(2, r.labels == c), "o");
%! end
%! hold off;
%! title ("wine: the learned two-dimensional map");

%!error <X has 3 rows and 178 columns and LABELS 178 entries; pass one point per row \(X', labels\)> metricdemo (rand (3, 178), ones (1, 178))
%!error <X has 5 rows \(points\) but LABELS has 4 entries> metricdemo (rand (5, 2), [1 1 2 2])
%!error <X holds 1 NaN or Inf entries \(the first in point 2, feature 1\)> metricdemo ([1 2; NaN 3; 4 5], [1 2 1])
%!error <LABELS must be numeric, logical, char or a cell array of strings> metricdemo (rand (4, 2), {1, 2, 1, 2})
%!error <option "splits" must be a whole number> metricdemo (rand (4, 2), [1 2 1 2], "splits", -1)
%!error <metriclearn: unknown option "search"> metricdemo (rand (8, 2), [1 2 1 2 1 2 1 2], "search", "tree", "png", "", "splits", 0)
%!error <option "splits" must be a whole number from 0 to 1000> metricdemo (rand (4, 2), [1 2 1 2], "splits", Inf)
%!error <LABELS hold NaN at point 2> metricdemo (rand (4, 2), [1 NaN 1 2], "png", "")
%!error <metriclearn: class "emu" has 1 point\(s\)> metricdemo (rand (7, 2), {"ox", "ox", "ox", "cat", "cat", "cat", "emu"}, "png", "", "splits", 0)
%!test
%! % A class of two points: every split learns from both of them.
%! randn ("state", 1);
%! y = [repmat(1:2, 1, 20), 3, 3];
%! X = [y' + 0.1 * randn(42, 1), randn(42, 1)];
%! evalc ("r = metricdemo (X, y, 'png', '', 'splits', 3);");
%! assert (all (isfinite (r.heldout)));

%!test
%! % Very large values, and "k" of another numeric class: the same figures
%! % as at unit scale with "k", 3.
%! randn ("state", 2);
%! y = repmat (1:3, 1, 15);
%! X = [y' + 0.3 * randn(45, 1), randn(45, 2)];
%! evalc ("r = metricdemo (X, y, 'png', '', 'splits', 2, 'k', 3);");
%! evalc ("big = metricdemo (1e200 * X, y, 'png', '', 'splits', 2, 'k', int8 (3));");
%! assert (big.heldout, r.heldout, 1e-12);
