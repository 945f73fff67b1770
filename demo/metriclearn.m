function [L, history] = metriclearn (X, labels, varargin)
  % METRICLEARN  Learn a linear metric for k-nearest-neighbour classification.
  %   [L, HISTORY] = METRICLEARN (X, LABELS) learns a D-by-D matrix L such
  %   that Euclidean distances between the columns of L*X classify by their k
  %   nearest neighbours better than distances between the columns of X.
  %   X is D-by-N, one point per column; LABELS has N entries.
  %
  %   Each point keeps K target neighbours, the nearest points of its own
  %   class in the starting metric. An impostor of point i is a point of
  %   another class that lies within one unit (squared distance) beyond a
  %   target neighbour of i. The loss MARGINLOSS computes pulls targets in
  %   and pushes impostors out by that margin; L follows the gradient of the
  %   loss with respect to L, G * X' with G the gradient that MARGINLOSS
  %   returns for the points L*X. The step grows by 5% after a step that
  %   lowers the loss and halves (the step is undone) after one that does
  %   not.
  %
  %   Every iteration finds, for each point, the IMPOSTORS nearest points of
  %   the other classes in the current metric: one ball tree per class
  %   (BALLGROW), searched by the points of the other classes (BALLNEAR),
  %   the nearest candidates over all classes kept by LOWESTSET. The active
  %   set, the (point, target, impostor) triples whose hinge is positive, is
  %   compared with the previous iteration's by BOTHONLY when that plug-in is
  %   on the path (otherwise by SETDIFF). When BALLWITHIN is on the path,
  %   one cutoff search per iteration also finds every impostor within
  %   reach of each point, however many: the progress line then says how
  %   many of them lie beyond the IMPOSTORS nearest (and so are not pushed
  %   in that iteration; raise IMPOSTORS if that count stays high).
  %
  %   Options, as name-value pairs:
  %     "k"           target neighbours per point (3)
  %     "impostors"   impostor candidates per point (20)
  %     "iterations"  iterations at most (60)
  %     "step"        first step (1e-3)
  %     "L0"          starting matrix (eye (D))
  %     "verbose"     print one line per iteration (true)
  %   HISTORY is a struct array with fields LOSS, ACTIVE, ENTERED, LEFT,
  %   BEYOND (NaN without BALLWITHIN), STEP and SECONDS, one element per
  %   iteration.
  %
  %   See also: MARGINLOSS, BALLGROW, BALLNEAR, LOWESTSET, LOOKNN, METRICDEMO.
  [d, n] = size (X);
  opt = struct ("k", 3, "impostors", 20, "iterations", 60, "step", 1e-3, "L0", eye (d), "verbose", true);
  for i = 1:2:numel (varargin)
    opt.(varargin{i}) = varargin{i+1};
  end
  labels = labels(:)';
  if (n > 32767)
    error ("metriclearn: marginloss names points by int16: at most 32767 points");
  end
  L = opt.L0;
  T = target_neighbours (L * X, labels, opt.k);
  use_bothonly = exist ("bothonly") == 3;
  use_ballwithin = exist ("ballwithin") == 3;

  step = opt.step;
  history = struct ("loss", {}, "active", {}, "entered", {}, "left", {}, "beyond", {}, "step", {}, "seconds", {});
  active = [];
  [loss, GL, active_now, beyond] = evaluate (L, X, labels, T, opt.impostors, use_ballwithin);
  for it = 1:opt.iterations
    t0 = tic ();
    Lnew = L - step * GL;
    [lossnew, GLnew, active_new, beyond_new] = evaluate (Lnew, X, labels, T, opt.impostors, use_ballwithin);
    if (lossnew < loss)
      L = Lnew; loss = lossnew; GL = GLnew; active_now = active_new; beyond = beyond_new;
      step *= 1.05;
    else
      step /= 2;
    end
    % What entered and left the active set since the last iteration.
    if (use_bothonly)
      [left, entered] = bothonly (active, active_now);
    else
      left = setdiff (active, active_now);
      entered = setdiff (active_now, active);
    end
    active = active_now;
    history(it) = struct ("loss", loss, "active", numel (active), "entered", numel (entered), ...
                          "left", numel (left), "beyond", beyond, "step", step, "seconds", toc (t0));
    if (opt.verbose)
      printf ("iteration %3d  loss %10.4f  active impostors %5d (+%d -%d)", ...
              it, loss, numel (active), numel (entered), numel (left));
      if (use_ballwithin)
        printf (", %d beyond the nearest %d", beyond, opt.impostors);
      end
      printf ("  step %.2e  %6.1f ms\n", step, 1000 * history(it).seconds);
    end
    if (step < 1e-12)
      break;
    end
  end
end

function T = target_neighbours (Z, labels, k)
  % The K nearest points of each point's own class (int16, K-by-N), found
  % with a ball tree over each class.
  n = columns (Z);
  T = zeros (k, n, "int16");
  for c = unique (labels)
    members = find (labels == c);
    if (numel (members) <= k)
      error ("metriclearn: class %g has %d points: at least k + 1 = %d are needed", c, numel (members), k + 1);
    end
    [order, pivots, radius, jumpindex, kids] = ballgrow (Z(:, members), 2);
    I = ballnear (Z(:, members(order)), Z(:, members), k + 1, pivots, radius, jumpindex, kids);
    I = members(order(I));                  % columns of Z, nearest first
    for j = 1:numel (members)               % drop the point itself
      own = I(:, j) != members(j);
      if (all (own))
        own(end) = false;
      end
      T(:, members(j)) = I(own, j);
    end
  end
end

function [I, dist] = impostor_candidates (Z, labels, m)
  % The M nearest points of another class of every point, M-by-N (int16),
  % nearest first, with their squared distances.
  n = columns (Z);
  classes = unique (labels);
  candidates = zeros (m * numel (classes), n);
  candist = Inf (m * numel (classes), n);
  for ci = 1:numel (classes)
    members = find (labels == classes(ci));
    others = find (labels != classes(ci));
    if (isempty (others))
      continue;
    end
    [order, pivots, radius, jumpindex, kids] = ballgrow (Z(:, members), 2);
    [J, D] = ballnear (Z(:, members(order)), Z(:, others), m, pivots, radius, jumpindex, kids);
    rows = (ci - 1) * m + (1:m);
    found = J > 0;
    J(found) = members(order(J(found)));
    candidates(rows, others) = J;
    candist(rows, others) = D .^ 2;
  end
  % The M nearest over all classes, the point's own class left out (Inf).
  [dist, R] = lowestset (candist, m);
  I = candidates(sub2ind (size (candidates), R, repmat (1:n, m, 1)));
  I = int16 (I);
end

function [loss, GL, active, beyond] = evaluate (L, X, labels, T, m, use_ballwithin)
  % The loss, its gradient with respect to L, the active triples as sorted
  % numbers ((point - 1) * K + target - 1) * N + impostor, and the number of
  % impostors within reach that the M nearest leave out (NaN without
  % BALLWITHIN).
  Z = L * X;
  n = columns (Z);
  k = rows (T);
  [I, idist] = impostor_candidates (Z, labels, m);
  [lossrow, G] = marginloss (Z, T, I);
  loss = sum (lossrow);
  GL = G * X';
  % reach(t, p) = squared distance to target t plus the unit margin.
  p = repmat (1:n, k, 1);
  reach = reshape (pairgap (Z, p(:), double (T(:))), k, n) + 1;
  hinge = reshape (reach, k, 1, n) > reshape (idist, 1, m, n);  % k-by-m-by-n
  [t, q, pt] = ind2sub (size (hinge), find (hinge));
  imp = double (I(sub2ind (size (I), q, pt)));
  active = sort (((pt - 1) * k + t - 1) * n + imp)';
  beyond = NaN;
  if (use_ballwithin)
    % Every point of another class closer than the point's farthest reach.
    [order, pivots, radius, jumpindex, kids] = ballgrow (Z, 2);
    % (evalc keeps the dots it prints while its result grows off the progress lines)
    evalc ("P = ballwithin (Z(:, order), Z, zeros (1, n), max (reach, [], 1), pivots, radius, jumpindex, kids);");
    P = P(:, labels(P(1, :)) != labels(order(P(2, :))));
    within = accumarray (P(1, :)', 1, [n 1]);
    beyond = sum (max (within - m, 0));
  end
end
