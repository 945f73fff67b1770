function err = looknn (Z, labels, k)
  % LOOKNN  Leave-one-out error of k-nearest-neighbour classification.
  %   ERR = LOOKNN (Z, LABELS, K) classifies every column of the D-by-N
  %   matrix Z by the majority label of its K nearest other columns
  %   (Euclidean distance; a tied vote goes to the tied label of the nearest
  %   neighbour) and returns the fraction misclassified. The neighbours come
  %   from one ball tree (BALLGROW, BALLNEAR).
  %
  %   See also: METRICLEARN, BALLNEAR.
  labels = labels(:)';
  n = columns (Z);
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
