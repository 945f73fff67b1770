function X = check_points (who, name, X)
  % A real, finite, non-empty numeric matrix of points, as doubles.
  if (! (isnumeric (X) || islogical (X)) || ! isreal (X) || ! ismatrix (X) || isempty (X))
    error ("%s: %s must be a real, non-empty numeric matrix with one point per column", who, name);
  end
  bad = find (! isfinite (X), 1);
  if (! isempty (bad))
    [r, c] = ind2sub (size (X), bad);
    error ("%s: %s holds NaN or Inf (the first at row %d, column %d); remove or impute them first", who, name, r, c);
  end
  X = full (double (X));
end
