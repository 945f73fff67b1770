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
  Z = check_points ("looknn", "Z", Z);
  n = columns (Z);
  [y, names] = label_numbers ("looknn", labels);
  if (numel (y) != n)
    if (numel (y) == rows (Z))
      error ("looknn: Z has %d rows and LABELS %d entries; pass one point per column (Z', labels)", rows (Z), numel (y));
    end
    error ("looknn: Z has %d columns (points) but LABELS has %d entries; give one label per point", n, numel (y));
  end
  if (! (isscalar (k) && isnumeric (k) && isreal (k) && k == fix (k) && k >= 1 && k <= n - 1))
    error ("looknn: K must be a whole number from 1 to %d (the points less one)", n - 1);
  end
  k = full (double (k));
  Z = power_scale (Z);   % the same neighbours, no overflow or underflow in the distances
  [order, pivots, radius, jumpindex, kids] = ballgrow (Z, 2);
  I = order(ballnear (Z(:, order), Z, k + 1, pivots, radius, jumpindex, kids));
  I = reshape (I, k + 1, n);
  % Each point's own column left out (or, where points at distance 0 hide
  % it, the farthest of the K + 1).
  self = I == (1:n);
  drop = self | (! any (self, 1) & (1:k + 1)' == k + 1);
  near = reshape (I(! drop), k, n);
  err = mean (majority (reshape (y(near), k, n), numel (names)) != y);
end

%!assert (looknn ([0 0.1 5 5.1], [1 1 2 2], 1), 0)
%!assert (looknn ([0 1 3 7], [1 2 1 2], 1), 1)
%!assert (looknn ([0 0.1 5 5.1], {"a", "a", "b", "b"}, 1), 0)

%!test
%! % Squared distances that would overflow or underflow: the same error as
%! % at unit scale.
%! rand ("seed", 5);
%! Z = rand (3, 60);  y = repmat (1:3, 1, 20);
%! e = looknn (Z, y, 3);
%! assert (e > 0.2);
%! for s = [1e200, 1e-200, 1e-320]
%!   assert (looknn (s * Z, y, 3), e);
%! end
%! assert (looknn (Z, y, sparse (3)), e);
%!error <Z has 4 rows and LABELS 4 entries; pass one point per column \(Z', labels\)> looknn ([0 0.1 5 5.1]', [1 1 2 2], 1)
%!error <Z has 4 columns \(points\) but LABELS has 3 entries> looknn (rand (2, 4), [1 2 1], 1)
%!error <K must be a whole number from 1 to 3> looknn (rand (2, 4), [1 2 1 2], 4)
%!error <K must be a whole number> looknn (rand (2, 4), [1 2 1 2], 1.5)
%!error <Z holds NaN or Inf \(the first at row 1, column 2\)> looknn ([1 NaN 2 3], [1 2 1 2], 1)
%!error <LABELS hold NaN at point 2> looknn (rand (2, 4), [1 NaN 1 2], 1)
%!error <Z must be a real, non-empty numeric matrix> looknn ({1}, 1, 1)
%!error <LABELS are complex> looknn (rand (2, 4), [1 2 1 2] + 1i, 1)
%!error <LABELS must be numeric, logical, char or a cell array of strings, not struct> looknn (rand (2, 4), struct (), 1)
