function T = target_neighbours (Z, y, k)
  % The K nearest points of the own class of every point (K-by-N, nearest
  % first), by blocks of distances less each column's own squared length
  % (one product, as in IMPOSTOR_LISTS); LOWESTSET picks them (among equal
  % distances the lower column number first).
  n = columns (Z);
  T = zeros (k, n);
  for c = 1:max (y)
    m = find (y == c);
    Zm = Z(:, m);
    A = [-2 * Zm; sumsq(Zm, 1)]';
    width = max (1, floor (2 ^ 21 / numel (m)));
    for s = 1:width:numel (m)
      b = s:min (s + width - 1, numel (m));
      D = A * [Zm(:, b); ones(1, numel (b))];
      D(sub2ind (size (D), b, 1:numel (b))) = Inf;   % not its own target
      [~, R] = lowestset (D, k);
      T(:, m(b)) = m(R);
    end
  end
end
