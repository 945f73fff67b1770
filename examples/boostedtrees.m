function result = boostedtrees (rounds, depth, rate)
  % BOOSTEDTREES  Gradient-boosted regression trees grown one layer at a time.
  %   BOOSTEDTREES () fits the diabetes data shipped in data/ (442 patients,
  %   10 baseline variables, disease progression a year later): 300 patients
  %   to learn from, 142 held out, chosen with a fixed seed. Each of 40
  %   rounds fits a tree of depth 3 to the residuals of the model so far and
  %   adds it, shrunk by 0.1. A tree grows layer by layer: one LEVELSPLITMANY
  %   call scans every feature column for every node of the layer at once,
  %   over columns sorted once at the start (a sorted column stays sorted
  %   within every node); each node then takes its best feature, and its
  %   points go to the two children. The leaves hold the children's means
  %   that the last layer's call returns. In the first layer LEVELSPLIT,
  %   one feature column per call, is checked to find the same thresholds.
  %
  %   Prints per round the root-mean-square error on the training and the
  %   held-out patients, beside the constant model (the training mean).
  %   BOOSTEDTREES (ROUNDS, DEPTH, RATE) sets the three numbers.
  %
  %   See also: LEVELSPLITMANY, LEVELSPLIT, LEVELSPLITPAR.
  if (nargin < 3)
    rate = 0.1;
  end
  if (nargin < 2)
    depth = 3;
  end
  if (nargin < 1)
    rounds = 40;
  end
  [X, y] = diabetes ();
  state = rand ("state");
  rand ("state", 5);
  p = randperm (numel (y));
  rand ("state", state);
  tr = p(1:300);
  te = p(301:end);
  Xtr = X(tr, :);  ytr = y(tr);
  Xte = X(te, :);  yte = y(te);
  [n, g] = size (Xtr);
  [V, P] = sort (Xtr, 1);                 % every feature column sorted once

  base = mean (ytr);
  ftr = repmat (base, n, 1);
  fte = repmat (base, numel (yte), 1);
  rmse = @(a, b) sqrt (mean ((a - b) .^ 2));
  printf ("diabetes data: %d patients to learn from, %d held out, %d features\n", n, numel (yte), g);
  printf ("constant model (training mean): train %.2f, held out %.2f\n", rmse (ytr, ftr), rmse (yte, fte));
  printf ("round   train  held out\n");
  history = zeros (rounds, 2);
  for r = 1:rounds
    residual = (ytr - ftr)';
    [tree, leafvalues] = grow (V, P, Xtr, residual, depth, r == 1);
    ftr += rate * leafvalues(route (tree, Xtr));
    fte += rate * leafvalues(route (tree, Xte));
    history(r, :) = [rmse(ytr, ftr), rmse(yte, fte)];
    printf ("%5d  %6.2f  %8.2f\n", r, history(r, :));
  end
  result = struct ("baseline", [rmse(ytr, base), rmse(yte, base)], "history", history);
end

function [tree, leafvalues] = grow (V, P, X, residual, depth, check)
  % One regression tree of the given depth: per layer, every node's feature
  % and threshold. Nodes of layer L are numbered 1..2^(L-1); the children of
  % node j are 2j-1 (values below the threshold) and 2j.
  [n, g] = size (X);
  node = ones (1, n);
  tree = struct ("feature", {}, "threshold", {});
  for layer = 1:depth
    m = 2 ^ (layer - 1);
    counts = accumarray (node', 1, [m 1])';
    sums = accumarray (node', residual', [m 1])';
    means = sums ./ max (counts, 1);
    state = {counts, sums, means, zeros(g, 1)};
    [T, I, C] = levelsplitmany (V, P, residual, node, (1:g)', state);
    if (check && layer == 1)
      for f = 1:g
        t = levelsplit (V(:, f), P(:, f), residual, node, f, state);
        if (! isequal (t, T(f, :)))
          error ("boostedtrees: levelsplit and levelsplitmany choose different thresholds for feature %d", f);
        end
      end
    end
    [best, feature] = min (I, [], 1);     % each node's best feature
    threshold = T(sub2ind (size (T), feature, 1:m));
    threshold(best == realmax) = Inf;     % no split: every point goes left
    tree(layer) = struct ("feature", feature, "threshold", threshold);
    left = X(sub2ind ([n g], 1:n, feature(node))) < threshold(node);
    node = 2 * node - left;
  end
  % The leaves: the means of the children that the last layer computed.
  leafvalues = zeros (2 * m, 1);
  leafvalues(1:2:end) = C(sub2ind (size (C), feature, 2 * (1:m) - 1));
  leafvalues(2:2:end) = C(sub2ind (size (C), feature, 2 * (1:m)));
  counts = accumarray (node', 1, [2 * m 1]);
  means = accumarray (node', residual', [2 * m 1]) ./ max (counts, 1);
  if (any (abs (means - leafvalues)(counts > 0) > 1e-9 * max (1, abs (means(counts > 0)))))
    error ("boostedtrees: the children's means differ from the means of the leaves' points");
  end
end

function leaf = route (tree, X)
  % The leaf of every row of X.
  n = rows (X);
  node = ones (n, 1);
  for layer = 1:numel (tree)
    f = tree(layer).feature(node)(:);
    left = X(sub2ind (size (X), (1:n)', f)) < tree(layer).threshold(node)(:);
    node = 2 * node - left;
  end
  leaf = node;
end

function [X, y] = diabetes ()
  % Octave's load reads the compressed files as they are (no unpacking into
  % a temporary folder, which would change the current folder meanwhile).
  data = fullfile (fileparts (mfilename ("fullpath")), "..", "data");
  X = load (fullfile (data, "diabetes_data_raw.csv.gz"));
  y = load (fullfile (data, "diabetes_target.csv.gz"));
end
