function [L, history] = metriclearn (X, labels, varargin)
  % METRICLEARN  Learn a linear metric for k-nearest-neighbour classification.
  %   [L, HISTORY] = METRICLEARN (X, LABELS) learns a D-by-D matrix L such
  %   that Euclidean distances between the columns of L*X classify by their
  %   nearest neighbours better than distances between the columns of X.
  %   X is D-by-N, one point per column (standardise the features first);
  %   LABELS has N entries: numbers, logicals, characters (one per point, or
  %   one row per point) or a cell array of strings.
  %
  %   The loss is the one MARGINLOSS computes: each point keeps its K target
  %   neighbours, the nearest points of its own class; a point of another
  %   class that comes within one unit (of squared distance) of a target's
  %   distance is an impostor, and every such (point, target, impostor)
  %   triple adds its excess to the loss, beside half the squared target
  %   distances. L minimises it by a limited-memory quasi-Newton method
  %   (L-BFGS, its step and gradient pairs kept with HISTORYSTORE) with a
  %   backtracking line search, until an iteration lowers the loss by less
  %   than TOL of it (or after ITERATIONS). That is one stage; the next
  %   finds the targets again in the metric learned so far and goes on.
  %
  %   Coarse to fine: L is first learned on an even pick of SAMPLE points or
  %   more (of every class its share), then on four times as many, and so on
  %   up to all points (or LARGEST of them, when a cap is asked for). Stages
  %   on the first level go on while a stage lowers the loss by at least
  %   TOL. When all points form one level (fewer than 4 * SAMPLE), VALIDATE
  %   of them are held out first, and the stages also stop once PATIENCE
  %   of them give no better held-out 3-NN error (the best map is kept);
  %   then all points refine it. Every later level runs REFINE stages, in
  %   which every point's targets and impostors are points of the first
  %   level: every point adds its loss terms, the neighbourhoods keep the
  %   scale the first level learned (targets among all points of a dense
  %   level lie so near that the unit margin counts for more, and 3-NN
  %   error grows), and a search costs N times the first level's points
  %   rather than N^2.
  %
  %   The loss is exact. Impostor candidates are found for a reference map
  %   Lr: every point of another class within each point's target reach,
  %   widened so that a map L for which every distance is at least
  %   (1 - SAFETY)^2 times its value under Lr can have no impostor outside
  %   them; a map beyond that (told by the smallest singular value of
  %   L / Lr) gets new candidates before its loss is taken. On the first
  %   level each pair of classes is searched once, both ways; on later
  %   levels each class's first-level points are searched by the points of
  %   the other classes. Either way by blocks of single-precision matrix
  %   products (a few MB each, so memory stays linear in N) where those
  %   are faster, or with a ball tree per class (BALLGROW) and the cutoff
  %   search (BALLWITHIN); PAIRGAP decides on every pair found, LOWESTSET
  %   picks the targets. MARGINLOSS names points by int16, so it runs over
  %   blocks of at most COLUMNS columns: a block's points, the
  %   points they name, and one column of Inf that stands for "no impostor";
  %   a point with more candidates than a column holds gets copies of
  %   itself.
  %
  %   Options, as name-value pairs (defaults in brackets):
  %     "k"           target neighbours per point [10, or one less than the
  %                   smallest class when that is smaller]
  %     "L0"          starting map: "scaled" (the identity, scaled down
  %                   until the first level's points lie at a mean
  %                   squared distance of at most 3 from their targets),
  %                   "identity", "within" (the within-class spread
  %                   whitened) or a D-by-D matrix ["scaled"]
  %     "stages"      stages at most on the first level [40]
  %     "refine"      stages on every later level [1]
  %     "iterations"  iterations at most per stage [200]
  %     "tol"         a stage ends once an iteration lowers the loss by
  %                   less than this fraction of it [3e-3]
  %     "sample"      points of the first level at least [2500]
  %     "largest"     points of the last level at most, a cap for large
  %                   data [Inf: all points]
  %     "validate"    fraction held out when all points form one level, 0
  %                   for none [0.2]
  %     "patience"    stages without a better held-out error that end the
  %                   first level [1]
  %     "memory"      step pairs the quasi-Newton method keeps [10]
  %     "safety"      how far L may move before the impostor candidates are
  %                   found again, 0 < SAFETY < 1 [0.02]
  %     "search"      impostor search: "auto" (both timed once per level
  %                   on a sample, the faster kept), "tree" or "brute"
  %                   ["auto"]
  %     "columns"     the most columns of one MARGINLOSS call, 64..32767
  %                   [32767]; fewer take less memory per call
  %     "verbose"     print one line per iteration and a summary [true]
  %
  %   HISTORY is a struct array, one element per iteration, with fields
  %   POINTS (of the level), STAGE, ITERATION, LOSS (the loss of the map at
  %   the end of the iteration), ACTIVE (active triples), IMPOSTORS (active
  %   (point, impostor) pairs), ENTERED and LEFT (pairs that entered and
  %   left since the last iteration, by BOTHONLY), CANDIDATES, REFRESHED
  %   (candidate searches in the iteration), STEP (norm of the change of L),
  %   GRADIENT (norm of the gradient), SECONDS and LINE (the progress line).
  %   The last LOSS is the loss of the L returned, on the points of the last
  %   level with the targets (and impostors) of its last stage.
  %
  %   The same data and options give the same L, bit for bit.
  %
  %   See also: MARGINLOSS, BALLWITHIN, LOWESTSET, HISTORYSTORE, BOTHONLY,
  %   LOOKNN, METRICDEMO.
  [X, y, names, opt] = check_arguments ("metriclearn", X, labels, varargin);
  [d, n] = size (X);
  t_start = tic ();
  if (opt.verbose)
    printf ("metriclearn: %d points, %d features, %d classes, %d targets per point\n", ...
            n, d, numel (names), opt.k);
    printf ("%s\n", progress_header ());
  end
  % Coarse to fine: the metric is learned on an even sample of each class
  % first, then on four times as many points, and so on up to all of them;
  % each finer level needs only a few stages to refine it. On the first
  % level a part of the points is held out to tell when further stages
  % stop helping 3-NN classification; the last level learns from all.
  history = [];
  searches = 0;
  stages_run = 0;
  steps = [];                                 % the quasi-Newton step pairs, carried over
  levels = sample_levels (y, opt.sample, opt.largest, opt.k);
  L = starting_map (opt.L0, X, y, levels{1}, opt.k);
  held = numel (levels) == 1 && opt.validate > 0;
  if (held)
    levels = [levels, levels];                % learned with a part held out, then refined on all
  end
  for level = 1:numel (levels)
    pick = levels{level};
    stages = opt.stages;
    check = [];
    if (level > 1)
      stages = min (opt.stages, opt.refine);
    elseif (held)
      % One level of all points: a part held out tells how far the stages
      % help. (A first level that is a sample is refined on more points,
      % which keeps it from fitting its own points too closely.)
      [pick, check] = hold_out (pick, y, opt.validate, opt.k);
    end
    ref = true (1, numel (pick));
    if (level > 1)
      ref = ismember (pick, levels{1});       % later levels: targets and impostors among the first level's points
    end
    if (level > 1 && ! isequal (levels{level}, levels{level - 1}))
      steps = [];                             % a level of more points: its curvature differs
    end
    [L, h, s, steps] = minimise (L, X(:, pick), y(pick), ref, opt, stages, numel (history), X(:, check), y(check), steps);
    history = [history, h];
    searches += s;
    if (! isempty (h))
      stages_run += h(end).stage;
    end
  end
  if (isempty (history))
    history = no_history ();                  % (joining empty struct arrays loses their fields)
  end
  if (opt.verbose && ! isempty (history))
    printf ("metriclearn: %d iterations in %d stages, %d candidate searches, loss %.6g (first iteration %.6g), %.2f s\n", ...
            numel (history), stages_run, searches, history(end).loss, history(1).loss, toc (t_start));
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
  % Class numbers 1..C for numeric, logical, char or cellstr labels.
  if (iscellstr (labels) || (ischar (labels) && rows (labels) > 1))
    [u, ~, y] = unique (cellstr (labels)(:));   % (a char matrix: one row per point)
    names = cellfun (@(s) ["\"" s "\""], u', "UniformOutput", false);
  elseif (ischar (labels))
    [u, ~, y] = unique (labels(:));
    names = arrayfun (@(c) ["'" c "'"], u', "UniformOutput", false);
  elseif ((isnumeric (labels) || islogical (labels)) && isreal (labels))
    labels = double (labels(:));
    if (any (isnan (labels)))
      error ("%s: LABELS hold NaN; give every point a class", who);
    end
    [u, ~, y] = unique (labels);
    names = arrayfun (@(c) sprintf ("%g", c), u', "UniformOutput", false);
  else
    error ("%s: LABELS must be numeric, logical, char or a cell array of strings, not %s", who, class (labels));
  end
  y = y(:)';
end

function opt = options (who, args, d)
  % The options table: name, default, check, what the check expects.
  % One row per option (the call form rule(...) keeps the spaces of the checks out of matrix context).
  rule = @(varargin) varargin;
  table = [
    rule("k", 10,     @(v) isscalar (v) && isnumeric (v) && v == fix (v) && v >= 1 && v <= 100, "a whole number from 1 to 100");
    rule("L0", "scaled", @(v) any (strcmp (v, {"scaled", "identity", "within"})) || (isnumeric (v) && isreal (v) && isequal (size (v), [d d]) && all (isfinite (v(:)))), sprintf ("\"scaled\", \"identity\", \"within\" or a finite %d-by-%d matrix", d, d));
    rule("stages", 40,     @(v) isscalar (v) && isnumeric (v) && v == fix (v) && v >= 1, "a whole number, at least 1");
    rule("sample", 2500,  @(v) isscalar (v) && isnumeric (v) && v == fix (v) && v >= 0, "a whole number, at least 0");
    rule("validate", 0.2, @(v) isscalar (v) && isnumeric (v) && v >= 0 && v < 1, "a fraction from 0 to below 1");
    rule("patience", 1, @(v) isscalar (v) && isnumeric (v) && v == fix (v) && v >= 1, "a whole number, at least 1");
    rule("largest", Inf, @(v) isscalar (v) && isnumeric (v) && v == fix (v) && v >= 1, "a whole number, at least 1, or Inf");
    rule("refine", 1,     @(v) isscalar (v) && isnumeric (v) && v == fix (v) && v >= 1, "a whole number, at least 1");
    rule("iterations", 200,    @(v) isscalar (v) && isnumeric (v) && v == fix (v) && v >= 0, "a whole number, at least 0");
    rule("tol", 3e-3,    @(v) isscalar (v) && isnumeric (v) && v >= 0 && v < 1, "a number from 0 to below 1");
    rule("memory", 10,     @(v) isscalar (v) && isnumeric (v) && v == fix (v) && v >= 1, "a whole number, at least 1");
    rule("safety", 0.02,    @(v) isscalar (v) && isnumeric (v) && v > 0 && v < 1, "a number between 0 and 1");
    rule("columns", 32767, @(v) isscalar (v) && isnumeric (v) && v == fix (v) && v >= 64 && v <= 32767, "a whole number from 64 to 32767");
    rule("search", "auto",   @(v) any (strcmp (v, {"auto", "tree", "brute"})), "\"auto\", \"tree\" or \"brute\"");
    rule("verbose", true,    @(v) isscalar (v) && (islogical (v) || isnumeric (v)), "true or false")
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

function L = starting_map (L0, X, y, first, k)
  % The first map: the identity, scaled down ("scaled") until the points
  % of the first level lie at a mean squared distance of at most 3 from
  % their targets, the within-class spread whitened (scaled to keep the
  % mean squared length of the points), or the caller's matrix.
  d = rows (X);
  if (isnumeric (L0))
    L = double (L0);
  elseif (strcmp (L0, "identity"))
    L = eye (d);
  elseif (strcmp (L0, "scaled"))
    % Targets far beyond the unit margin make the first iterations little
    % more than a shrinking of the whole map, each with its own search.
    Z = X(:, first);
    n = columns (Z);
    T = target_neighbours (Z, y(first), true (1, n), k);
    spread = mean (target_gaps (Z, T)(:));
    L = min (1, sqrt (3 / spread)) * eye (d);
  else
    means = zeros (d, max (y));
    for c = 1:max (y)
      means(:, c) = mean (X(:, y == c), 2);
    end
    W = X - means(:, y);
    S = (W * W') / columns (X) + 1e-6 * eye (d);
    [V, e] = eig ((S + S') / 2);
    L = diag (1 ./ sqrt (max (diag (e), 1e-12))) * V';
    L *= sqrt (sumsq (X(:)) / sumsq ((L * X)(:)));
  end
end

function T = target_neighbours (Z, y, ref, k)
  % The K nearest points of the own class among the points REF marks, of
  % every point (K-by-N, nearest first), by blocks of exact distances;
  % LOWESTSET picks them (among equal distances the lower column number
  % first).
  n = columns (Z);
  T = zeros (k, n);
  for c = 1:max (y)
    m = find (y == c);
    r = find (y == c & ref);
    Zr = Z(:, r);
    sq = sumsq (Zr, 1);
    width = max (1, floor (2 ^ 21 / numel (r)));
    for s = 1:width:numel (m)
      b = m(s:min (s + width - 1, numel (m)));
      D = sq' + sumsq (Z(:, b), 1) - 2 * (Zr' * Z(:, b));
      [i, j] = find (r' == b);
      D(sub2ind (size (D), i, j)) = Inf;       % not its own target
      [~, R] = lowestset (D, k);
      T(:, b) = r(R);
    end
  end
end

function D = target_gaps (Z, T)
  % The squared distance of every point to each of its targets T (K-by-N,
  % as T).
  D = reshape (pairgap (Z, repmat (1:columns (Z), rows (T), 1), T), size (T));
end

function [P, Q, search] = impostor_candidates (Z, y, ref, cut, search, limit)
  % Every pair (P(j), Q(j)) of a point and a point REF marks, of different
  % classes, with Q(j) within the squared distance CUT(P(j)) of P(j),
  % sorted by P, then Q. When REF marks all points, each pair of classes
  % is searched once, for the pairs within the larger of their two
  % cutoffs; else the points REF marks in each class are searched by all
  % points of the other classes. By SEARCH: "tree", "brute", or "auto",
  % which times both on a sample of the first class's partners and
  % returns the faster. With more than LIMIT pairs, P and Q are NaN
  % (whichever search ran).
  n = columns (Z);
  Z -= mean (Z, 2);                           % no distance changes; products keep more digits
  sq = sumsq (Z, 1);
  W = single ([2 * Z; -sq]);                  % the products' operands, converted once
  key = cell (1, max (y));
  both = all (ref);
  cutm = cut;                                 % the cutoffs of the searched class's side
  if (! both)
    cutm = -Inf (1, n);                       % one way: the partners' cutoffs alone
  end
  for c = 1:max (y) - both
    mine = find (y == c & ref);
    later = find (y > c | (! both & y < c));
    if (strcmp (search, "auto"))
      search = faster_search (Z, sq, W, cutm, cut, mine, later);
    end
    if (strcmp (search, "tree"))
      key{c} = class_pairs_tree (Z, cutm, cut, mine, later);
    else
      key{c} = class_pairs_brute (Z, sq, W, cutm, cut, mine, later, limit);
    end
    limit -= numel (key{c});
    if (limit < 0)
      P = Q = NaN;                            % more than LIMIT: none
      return;
    end
  end
  key = sort ([key{:}]);
  P = fix ((key - 1) / n) + 1;
  Q = key - (P - 1) * n;
end

function key = pair_keys (Z, cuta, cutb, A, B)
  % Of the pairs (A(j), B(j)) found by a search, those closer than the
  % cutoff of either point (CUTA of A, CUTB of B), each way, as numbers
  % (P - 1) * N + Q: one exact test decides, whichever search found the pair.
  n = columns (Z);
  D = pairgap (Z, A, B);
  one = D < cuta(A);
  two = D < cutb(B);
  key = [(A(one) - 1) * n + B(one), (B(two) - 1) * n + A(two)];
end

function search = faster_search (Z, sq, W, cutm, cut, mine, later)
  % "tree" or "brute", whichever finds the pairs of MINE with an even
  % sample of at most 4000 of LATER sooner, each timed on its second run
  % (a first run pays for warming up, the products' above all).
  later = later(unique (round (linspace (1, numel (later), min (numel (later), 4000)))));
  t = zeros (2, 2);
  for run = 1:2
    t0 = tic ();
    class_pairs_tree (Z, cutm, cut, mine, later);
    t(run, 1) = toc (t0);
    t0 = tic ();
    class_pairs_brute (Z, sq, W, cutm, cut, mine, later);
    t(run, 2) = toc (t0);
  end
  if (t(2, 2) <= t(2, 1))
    search = "brute";
  else
    search = "tree";
  end
end

function key = class_pairs_brute (Z, sq, W, cutm, cut, mine, later, limit = Inf)
  % The pairs of a point of MINE and a point of LATER closer than the
  % cutoff of either (CUTM of MINE, CUT of LATER; as PAIR_KEYS gives
  % them), found by blocks of single-precision products of at most 2^21
  % entries (8 MB), each entry compared with the bound of its own pair,
  % widened by their rounding (W is single ([2 * Z; -SQ])). Past LIMIT
  % pairs it stops: the caller gives up.
  rounding = 4 * (rows (Z) + 2) * eps ("single");
  % Entry (q, p) of a product: 2 z_q' z_p - |z_q|^2, which exceeds
  % |z_p|^2 - c exactly when |z_p - z_q|^2 < c.
  R = W(:, later)';
  C = [W(1:end-1, mine) / 2; ones(1, numel (mine), "single")];   % (halving is exact)
  key = cell (1, 0);
  found = 0;
  for r0 = 1:2048:numel (later)
    r = r0:min (r0 + 2047, numel (later));
    Rr = R(r, :);
    cutr = single (cut(later(r)))';
    far = 2 * max (sq(later(r))) + max (cut);  % (CUTM is CUT or -Inf)
    width = max (1, floor (2 ^ 21 / numel (r)));
    for s = 1:width:numel (mine)
      p = s:min (s + width - 1, numel (mine));
      sqp = sq(mine(p));
      % (in single: the widening also covers the rounding of the bound)
      bound = single (sqp - rounding * (sqp + far)) - max (single (cutm(mine(p))), cutr);
      [i, j] = find (Rr * C(:, p) > bound);
      key{end+1} = pair_keys (Z, cutm, cut, mine(p(j)), later(r(i)));
      found += numel (key{end});
      if (found > limit)
        key = [key{:}];
        return;
      end
    end
  end
  key = [key{:}];
end

function key = class_pairs_tree (Z, cutm, cut, mine, later)
  % The same pairs from one ball tree over MINE, searched by LATER with
  % the cutoff search.
  wide = cut * (1 + 1e-9) + 1e-12;           % PAIR_KEYS decides at the cutoff
  widem = cutm * (1 + 1e-9) + 1e-12;
  [order, pivots, radius, jumpindex, kids] = ballgrow (Z(:, mine), 15);
  tree = mine(order);
  % (evalc keeps the dots the cutoff search prints while its result grows)
  evalc ("W = ballwithin (Z(:, tree), Z(:, later), widem(tree), wide(later), pivots, radius, jumpindex, kids);");
  key = pair_keys (Z, cutm, cut, tree(W(2, :)), later(W(1, :)));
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

function [fit, check] = hold_out (pick, y, part, k)
  % Every point of PICK whose rank within its class falls on an even
  % spacing of the fraction PART goes to CHECK, the rest to FIT; each class
  % keeps at least k + 1 points to learn from.
  check = [];
  for c = unique (y(pick))
    own = pick(y(pick) == c);
    take = min (round (numel (own) * part), numel (own) - k - 1);
    if (take > 0)
      check = [check, own(unique (round (linspace (1, numel (own), take + 2)(2:end-1))))];
    end
  end
  check = sort (check);
  fit = pick(! ismember (pick, check));
end

function e = knn_error (Zfit, yfit, Zcheck, ycheck)
  % Error of 3-NN classification of the columns of ZCHECK by those of ZFIT
  % (a tied vote goes to the nearest neighbour's class).
  wrong = 0;
  sq = sumsq (Zfit, 1)';
  width = max (1, floor (2 ^ 21 / columns (Zfit)));
  for s = 1:width:columns (Zcheck)
    b = s:min (s + width - 1, columns (Zcheck));
    [~, R] = lowestset (sq - 2 * Zfit' * Zcheck(:, b), 3);
    v = reshape (yfit(R), size (R));          % (a one-column block stays a column)
    vote = v(1, :);
    vote(v(2, :) == v(3, :)) = v(2, v(2, :) == v(3, :));
    wrong += sum (vote != ycheck(b));
  end
  e = wrong / columns (Zcheck);
end

function levels = sample_levels (y, smallest, largest, k)
  % The points of each level, coarsest first: the last level is all points,
  % or an even pick of every class of LARGEST points when there are more;
  % each level before it holds a quarter of the next, down to SMALLEST
  % (and never below one point: a quarter of one point rounds up to one).
  n = numel (y);
  top = min (n, largest);
  sizes = top;
  while (sizes(1) / 4 >= max (smallest, 1))
    sizes = [ceil(sizes(1) / 4), sizes];
  end
  levels = cell (1, numel (sizes));
  for i = 1:numel (sizes)
    levels{i} = even_pick (y, sizes(i), k);
  end
end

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

function [L, history, searches, steps] = minimise (L, X, y, ref, opt, stages, done, Xcheck, ycheck, steps)
  % L-BFGS on the margin loss, in stages: each stage finds the targets in
  % the map it starts from and keeps them. The evaluation refreshes the
  % impostor candidates whenever the map leaves the safe region around the
  % map they were found for, so every loss it returns is exact. The step
  % pairs carry over from one stage to the next, and come in and go out as
  % STEPS (empty: none yet), so that all points refining the map learned
  % with some held out start from its curvature.
  [d, n] = size (X);
  history = no_history ();
  m = opt.memory;
  if (isempty (steps))
    S = zeros (d * d, m);                      % written in place by HISTORYSTORE: never copied
    Y = zeros (d * d, m);
    rho = zeros (1, m);
    kept = [];                                  % columns of S and Y in use, oldest first
  else
    S = steps.S;
    Y = steps.Y;
    rho = steps.rho;
    kept = steps.kept;
  end
  searches = 0;
  search = opt.search;                          % "auto" chooses in the first stage
  margin = opt.safety;
  stage_start = Inf;
  for stage = 1:stages
    T = target_neighbours (L * X, y, ref, opt.k);
    if (stage > 1 && isequal (T, T_last))
      break;                                    % the targets stay: nothing more to learn
    end
    T_last = T;
    if (! isempty (ycheck))
      % The map that classifies the held-out points best so far is kept;
      % PATIENCE stages without a better one end the level.
      e = knn_error (L * X, y, L * Xcheck, ycheck);
      checked = L;                              % the map E belongs to
      if (stage == 1 || e < best_error)
        best_error = e;
        best_L = L;
        best_stage = stage;
      elseif (stage - best_stage >= opt.patience)
        break;
      end
    end
    if (stage > 2 && ! isempty (history) && history(end).loss > (1 - opt.tol) * stage_start)
      break;                                    % the last stage gained little: the next would gain less
    end
    if (! isempty (history))
      stage_start = history(end).loss;
    end
    state = struct ("Lref_inv", [], "cut", [], "P", [], "Q", [], "layout", [], "searches", 0, ...
                    "search", search, "margin", margin, "misses", 0, "near", locality_order (L * X), "ref", ref);
    [f, g, state, Z] = evaluate (L, X, y, T, opt, state);
    [previous, ~] = active_pairs (Z, T, state.P, state.Q);
    for it = 1:opt.iterations
      t0 = tic ();
      searches_before = state.searches;
      p = -two_loop (g(:), S, Y, rho, kept);
      slope = g(:)' * p;
      if (! (slope < 0))                       % not a descent direction: start afresh
        kept = [];
        p = -g(:);
        slope = g(:)' * p;
      end
      if (isempty (kept) && done == 0)
        a = min (1, 1 / norm (g(:)));
      elseif (isempty (kept))
        a = min (1, 0.1 * norm (L, "fro") / norm (g(:)));   % a learned L moves less
      else
        a = 1;
      end
      % Backtracking until the loss falls enough (Armijo), by halving.
      accepted = false;
      for tries = 1:40
        Lnew = L + a * reshape (p, d, d);
        [fnew, gnew, state, Znew] = evaluate (Lnew, X, y, T, opt, state);
        if (fnew <= f + 1e-4 * a * slope)
          accepted = true;
          break;
        end
        a /= 2;
      end
      if (! accepted)
        % No step along this direction lowers the loss: L is as good as
        % the line search can tell, and its loss is the last one given.
        break;
      end
      s = a * p;
      yv = gnew(:) - g(:);
      if (s' * yv > 1e-10 * norm (s) * norm (yv))
        if (numel (kept) < m)
          col = numel (kept) + 1;
        else
          col = kept(1);
          kept(1) = [];
        end
        historystore (s, yv, S, Y, 0, int32 (col));
        rho(col) = 1 / (s' * yv);
        kept(end+1) = col;
      end
      drop = f - fnew;
      L = Lnew; f = fnew; g = gnew; Z = Znew;
      [active, triples] = active_pairs (Z, T, state.P, state.Q);
      [left, entered] = bothonly (previous, active);
      previous = active;
      h.points = n;
      h.stage = stage;
      h.iteration = done + numel (history) + 1;
      h.loss = f;
      h.active = triples;
      h.impostors = numel (active);
      h.entered = numel (entered);
      h.left = numel (left);
      h.candidates = numel (state.P);
      h.refreshed = state.searches - searches_before;
      h.step = norm (s);
      h.gradient = norm (g(:));
      h.seconds = toc (t0);
      h.line = progress_line (h);
      history(end+1) = h;
      if (opt.verbose)
        printf ("%s\n", h.line);
      end
      if (drop < opt.tol * abs (f))
        break;
      end
    end
    searches += state.searches;
    search = state.search;
    margin = state.margin;
  end
  steps = struct ("S", S, "Y", Y, "rho", rho, "kept", kept);
  if (! isempty (ycheck))
    if (! isequal (L, checked))               % (a stage that ended the level checked L already)
      e = knn_error (L * X, y, L * Xcheck, ycheck);
    end
    if (e >= best_error)
      L = best_L;
    end
  end
end

function [f, g, state, Z] = evaluate (M, X, y, T, opt, state)
  % The loss of map M and its gradient, and the points Z = M * X. The
  % impostor candidates are found again first when M lies outside the safe
  % region around the map they were found for, so the loss is exact. A
  % trial map with over three times the candidates of the map before it is
  % too far: its loss is given as Inf, and the candidates stay.
  Z = M * X;
  target = max (target_gaps (Z, T), [], 1);
  if (inside_safe_region (M, target + 1, state))
    state.misses = 0;
  else
    if (state.searches > 0)
      % Where the map leaves the safe region at every step, a margin saves
      % no search: the candidates are found with a narrow one.
      state.misses++;
      if (state.misses >= 3)
        state.margin = opt.safety / 10;
      end
    end
    e = state.margin;
    cut = ((1 + e) ^ 2 * target + 1) / (1 - e) ^ 2;
    limit = Inf;
    if (state.searches > 0)
      limit = 3 * numel (state.P) + 1e6;
    end
    [P, Q, state.search] = impostor_candidates (Z, y, state.ref, cut, state.search, limit);
    state.searches++;
    if (isscalar (P) && isnan (P))
      f = Inf;
      g = [];
      return;
    end
    state.P = P;
    state.Q = Q;
    state.cut = cut;
    state.layout = block_layout (state.near, T, P, Q, opt.columns);
    state.Lref_inv = [];
    if (rcond (M) > eps)
      state.Lref_inv = inv (M);               % (a singular map has no safe region)
    end
  end
  [f, g] = margin_loss (Z, X, state.layout);
end

function inside = inside_safe_region (M, reach, state)
  % Whether every impostor of map M is among the candidates found for the
  % map Lr. With s the smallest singular value of M / Lr, every squared
  % distance under M is at least s^2 times its value under Lr; a point q
  % left out for p lies at CUT(p) or more under Lr, so it is no impostor
  % under M while s^2 * CUT(p) is at least REACH(p), p's farthest target
  % under M plus the margin.
  inside = false;
  if (! isempty (state.Lref_inv))
    s = svd (M * state.Lref_inv)(end);
    inside = s > 0 && all (reach <= s ^ 2 * state.cut);
  end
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
  history = struct ("points", {}, "stage", {}, "iteration", {}, "loss", {}, "active", {}, "impostors", {}, ...
                    "entered", {}, "left", {}, "candidates", {}, "refreshed", {}, ...
                    "step", {}, "gradient", {}, "seconds", {}, "line", {});
end

function s = progress_header ()
  s = sprintf ("%7s %5s %5s %12s %9s %9s %8s %8s %9s %3s %9s %9s %8s", "points", "stage", "iter", "loss", "triples", ...
               "impostors", "+entered", "-left", "candidates", "new", "step", "gradient", "ms");
end

function s = progress_line (h)
  s = sprintf ("%7d %5d %5d %12.6g %9d %9d %8d %8d %10d %3d %9.2e %9.2e %8.1f", h.points, h.stage, h.iteration, h.loss, ...
               h.active, h.impostors, h.entered, h.left, h.candidates, h.refreshed, h.step, h.gradient, ...
               1000 * h.seconds);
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
%! [L, h] = metriclearn (X, y, "verbose", false);
%! assert (knn3 (L * X, y, L * Xt, yt) < knn3 (X, y, Xt, yt) / 2);
%! assert (h(end).loss < h(1).loss);
%! assert (fieldnames (h)', {"points", "stage", "iteration", "loss", "active", "impostors", "entered", ...
%!                           "left", "candidates", "refreshed", "step", "gradient", "seconds", "line"});

%!test
%! % The loss given for the last iteration is the loss of the L returned,
%! % counted here over every triple (one stage: the targets are the 3
%! % nearest of the own class in the starting metric).
%! [L, h] = metriclearn (X, y, "verbose", false, "stages", 1, "k", 3, "validate", 0);
%! n = columns (X);
%! D0 = sumsq (permute (X, [2 3 1]) - permute (X, [3 2 1]), 3);
%! D0(logical (eye (n))) = Inf;
%! D0(y' != y) = Inf;
%! [~, order] = sort (D0, 2);
%! Z = L * X;
%! D = sumsq (permute (Z, [2 3 1]) - permute (Z, [3 2 1]), 3);
%! loss = 0;
%! for p = 1:n
%!   t = order(p, 1:3);
%!   other = find (y != y(p));
%!   hinge = 1 + D(p, t)' - D(p, other);
%!   loss += 0.5 * (sum (D(p, t)) + sum (hinge(hinge > 0)));
%! end
%! assert (h(end).loss, loss, 1e-10 * loss);

%!test
%! % Same data, same result, bit for bit, whatever the labels' class, the
%! % impostor search or the size of the marginloss calls (the small calls
%! % cut the points into blocks and give the points with many candidates
%! % copies of themselves).
%! names = {"no", "yes"};
%! [L1, h1] = metriclearn (X, y, "verbose", false);
%! assert (isequal (metriclearn (X, y, "verbose", false), L1));
%! assert (isequal (metriclearn (X, names(y), "verbose", false), L1));
%! assert (isequal (metriclearn (X, "ny"(y), "verbose", false), L1));
%! assert (isequal (metriclearn (X, y == 2, "verbose", false), L1));
%! assert (isequal (metriclearn (X, char (names(y)), "verbose", false), L1));
%! [L2, h2] = metriclearn (X, y, "verbose", false, "search", "tree");
%! [L3, h3] = metriclearn (X, y, "verbose", false, "search", "brute");
%! assert (isequal (L2, L3));
%! [L4, h4] = metriclearn (X, y, "verbose", false, "search", "brute", "columns", 64, "stages", 1);
%! [L5, h5] = metriclearn (X, y, "verbose", false, "search", "brute", "stages", 1);
%! assert (h4(1).loss, h5(1).loss, 1e-12 * h5(1).loss);
%! assert ([h4.loss], [h5.loss], 1e-9 * h5(1).loss);

%!test
%! % Coarse to fine (a first level of 22 points, then all 80): the last
%! % level's targets and impostors are among the first level's points,
%! % searched one way; both searches and any size of the marginloss calls
%! % give the same losses.
%! [L1, h1] = metriclearn (X, y, "verbose", false, "sample", 20, "search", "tree");
%! [L2, h2] = metriclearn (X, y, "verbose", false, "sample", 20, "search", "brute");
%! [L3, h3] = metriclearn (X, y, "verbose", false, "sample", 20, "search", "brute", "columns", 64);
%! assert (unique ([h1.points]), [22 80]);
%! assert (isequal (L1, L2));
%! assert ([h3.loss], [h2.loss], 1e-9 * h2(1).loss);
%! assert (knn3 (L1 * X, y, L1 * Xt, yt) < knn3 (X, y, Xt, yt) / 2);

%!test
%! % The smallest first level ("sample", 0) ends and learns.
%! L = metriclearn (X, y, "verbose", false, "sample", 0);
%! assert (knn3 (L * X, y, L * Xt, yt) < knn3 (X, y, Xt, yt) / 2);

%!test
%! % The column of Inf that pads short impostor lists adds nothing: its
%! % distance to every point is Inf, also when the coordinates are fewer
%! % than a group of four.
%! for d = 1:5
%!   Z = reshape (sin (1:6 * d), d, 6);
%!   T = int16 ([2 1 4 3 6 5]);
%!   I = int16 ([3 4 5 6 1 2]);
%!   [l1, g1] = marginloss (Z, T, I);
%!   [l2, g2] = marginloss ([Z, Inf(d, 1)], [T, 7], [I, 7; 7 7 7 7 7 7 7]);
%!   assert (l2(1:6), l1);
%!   assert (g2(:, 1:6), g1);
%! end

%!test
%! % The default start is the identity scaled down until the points lie at
%! % a mean squared distance of 3 from their 10 targets (never up);
%! % "identity" is the identity itself.
%! Xs = 10 * X;
%! D = sumsq (permute (Xs, [2 3 1]) - permute (Xs, [3 2 1]), 3);
%! D(logical (eye (80))) = Inf;
%! D(y' != y) = Inf;
%! D = sort (D, 2)(:, 1:10);
%! a = sqrt (3 / mean (D(:)));
%! assert (a < 1);
%! assert (metriclearn (Xs, y, "verbose", false, "iterations", 0), a * eye (2), 1e-12 * a);
%! assert (metriclearn (Xs, y, "verbose", false, "iterations", 0, "L0", "identity"), eye (2));
%! assert (metriclearn (Xs / 100, y, "verbose", false, "iterations", 0), eye (2));

%!test
%! % One line per iteration, and a summary.
%! out = evalc ("metriclearn (X, y, 'iterations', 3, 'stages', 1, 'validate', 0);");
%! lines = strsplit (strtrim (out), "\n");
%! assert (numel (lines), 2 + 3 + 1);
%! assert (strncmp (lines{end}, "metriclearn: 3 iterations", 25));

%!error <X has 80 rows and LABELS 80 entries; pass one point per column \(X', labels\)> metriclearn (X', y)
%!error <X has 80 columns \(points\) but LABELS has 79 entries> metriclearn (X, y(2:end))
%!error <X holds 1 NaN or Inf entries \(the first at row 2, column 5\)> metriclearn (setfield (struct ("X", X), "X", [X(:, 1:4), [1; NaN], X(:, 6:end)]).X, y)
%!error <X holds 1 NaN or Inf entries> metriclearn ([X(:, 1:end-1), [Inf; 0]], y)
%!error <LABELS hold one class only> metriclearn (X, ones (1, 80))
%!error <class 2 has 3 point\(s\); every class needs at least k \+ 1 = 4> metriclearn (X(:, 1:7), y(1:7), "k", 3)
%!error <class "b" has 1 point\(s\)> metriclearn (X(:, 1:5), {"a", "a", "b", "a", "a"}, "k", 1)
%!error <LABELS hold NaN> metriclearn (X, [NaN, y(2:end)])
%!error <LABELS must be numeric, logical, char or a cell array of strings, not struct> metriclearn (X, struct ("a", y))
%!error <X must be a real, non-empty numeric matrix> metriclearn ({X}, y)
%!error <X must be a real, non-empty numeric matrix> metriclearn (X + 1i, y)
%!error <unknown option "impostors"; the options are k, L0,> metriclearn (X, y, "impostors", 20)
%!error <option "k" must be a whole number from 1 to 100> metriclearn (X, y, "k", 0)
%!error <option "L0" must be "scaled", "identity", "within" or a finite 2-by-2 matrix> metriclearn (X, y, "L0", eye (3))
%!error <options come in name-value pairs> metriclearn (X, y, "k")
