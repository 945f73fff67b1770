function T = target_neighbours (Z, y, k)
  % The K nearest points of the own class of every point (K-by-N, nearest
  % first; among equal distances the lower column number first).
  n = columns (Z);
  T = zeros (k, n);
  for c = 1:max (y)
    m = find (y == c);
    T(:, m) = m(nearest_in (Z(:, m), Z(:, m), k, true));
  end
end
