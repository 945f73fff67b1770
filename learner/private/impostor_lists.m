function [P, Q] = impostor_lists (Z, y, m)
  % The M nearest points of other classes of every point (all of them where
  % there are fewer), as pairs (P(j), Q(j)) sorted by P, nearest first
  % (among equal distances the lower column number first).
  n = columns (Z);
  Q = cell (1, n);
  for c = 1:max (y)
    mine = find (y == c);
    others = find (y != c);
    take = min (m, numel (others));
    R = nearest_in (Z(:, others), Z(:, mine), take);
    Q(mine) = num2cell (reshape (others(R), take, []), 1);
  end
  P = repelem (1:n, cellfun (@numel, Q));
  Q = vertcat (Q{:})';
end
