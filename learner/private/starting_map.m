function [L, name] = starting_map (kind, X, y, k, dims)
  % The start of one fit: the identity, the within-class spread whitened
  % and shrunk by KIND (a fraction) towards the identity, or the caller's
  % matrix. For fewer DIMS than X has rows (or "pca"), the first two are
  % followed by the first DIMS principal directions of the points they
  % map. Each start is scaled so that the points lie at a mean squared
  % distance of 3 from their K targets.
  d = rows (X);
  if (ischar (kind))
    L = eye (d);
    name = "identity";                        % ("pca": its principal directions, below)
  elseif (isscalar (kind))
    L = whitening (X, y, kind);
    name = sprintf ("within-class whitening, shrunk by %.1f", kind);
  else
    L = kind;
    name = "the given L0";
  end
  if (rows (L) > dims || (ischar (kind) && strcmp (kind, "pca")))
    Z = L * X;
    [V, e] = eig ((Z * Z') / columns (Z));
    [~, order] = sort (diag (e), "descend");
    L = V(:, order(1:dims))' * L;
    name = sprintf ("%s, its first %d principal directions", name, dims);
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
