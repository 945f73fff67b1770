function err = looknn (Z, labels, k)
  % LOOKNN  Leave-one-out error of k-nearest-neighbour classification.
  %   ERR = LOOKNN (Z, LABELS, K) classifies every column of the D-by-N
  %   matrix Z by the majority label of its K nearest other columns
  %   (Euclidean distance; a tied vote goes to the tied label of the nearest
  %   neighbour) and returns the fraction misclassified. The neighbours come
  %   from one ball tree (BALLGROW, BALLNEAR). LABELS has N entries:
  %   numbers, logicals, characters or a cell array of strings.
  %
  %   See also: METRICLEARN, BALLNEAR.
  if (nargin != 3)
    print_usage ();
  end
  if (! (isnumeric (Z) || islogical (Z)) || ! isreal (Z) || ndims (Z) != 2 || isempty (Z))
    error ("looknn: Z must be a real, non-empty numeric matrix with one point per column");
  end
  Z = full (double (Z));
  n = columns (Z);
  if (! (isnumeric (labels) || islogical (labels) || ischar (labels) || iscellstr (labels)) ...
      || ((isnumeric (labels) || islogical (labels)) && ! isreal (labels)))
    error ("looknn: LABELS must be real numbers, logicals, characters or a cell array of strings, not %s", class (labels));
  end
  if (iscellstr (labels) || (ischar (labels) && rows (labels) > 1))
    [~, ~, labels] = unique (cellstr (labels)(:));
  end
  labels = labels(:)';
  if (numel (labels) != n)
    if (numel (labels) == rows (Z))
      error ("looknn: Z has %d rows and LABELS %d entries; pass one point per column (Z', labels)", rows (Z), numel (labels));
    end
    error ("looknn: Z has %d columns (points) but LABELS has %d entries; give one label per point", n, numel (labels));
  end
  if (! all (isfinite (Z(:))))
    error ("looknn: Z holds NaN or Inf; remove or impute them first");
  end
  if (isfloat (labels) && any (isnan (labels)))
    error ("looknn: LABELS hold NaN at point %d; give every point a class", find (isnan (labels), 1));
  end
  if (! (isscalar (k) && isnumeric (k) && isreal (k) && k == fix (k) && k >= 1 && k <= n - 1))
    error ("looknn: K must be a whole number from 1 to %d (the points less one)", n - 1);
  end
  [order, pivots, radius, jumpindex, kids] = ballgrow (Z, 2);
  I = ballnear (Z(:, order), Z, k + 1, pivots, radius, jumpindex, kids);
  I = order(I);
  wrong = 0;
  for j = 1:n
    nb = I(I(:, j) != j, j);                % the point itself left out
    nb = nb(1:k);
    votes = labels(nb);
    [u, ~, which] = unique (votes);
    count = accumarray (which(:), 1);
    tied = u(count == max (count));
    pick = votes(find (ismember (votes, tied), 1));
    wrong += pick != labels(j);
  end
  err = wrong / n;
end

%!assert (looknn ([0 0.1 5 5.1], [1 1 2 2], 1), 0)
%!assert (looknn ([0 1 3 7], [1 2 1 2], 1), 1)
%!assert (looknn ([0 0.1 5 5.1], {"a", "a", "b", "b"}, 1), 0)
%!error <Z has 4 rows and LABELS 4 entries; pass one point per column \(Z', labels\)> looknn ([0 0.1 5 5.1]', [1 1 2 2], 1)
%!error <Z has 4 columns \(points\) but LABELS has 3 entries> looknn (rand (2, 4), [1 2 1], 1)
%!error <K must be a whole number from 1 to 3> looknn (rand (2, 4), [1 2 1 2], 4)
%!error <K must be a whole number> looknn (rand (2, 4), [1 2 1 2], 1.5)
%!error <Z holds NaN or Inf> looknn ([1 NaN 2 3], [1 2 1 2], 1)
%!error <LABELS hold NaN at point 2> looknn (rand (2, 4), [1 NaN 1 2], 1)
%!error <Z must be a real, non-empty numeric matrix> looknn ({1}, 1, 1)
%!error <LABELS must be real numbers> looknn (rand (2, 4), [1 2 1 2] + 1i, 1)
