function [P, Q] = impostor_lists (Z, y, m)
  % The M nearest points of other classes of every point (all of them where
  % there are fewer), as pairs (P(j), Q(j)) sorted by P, nearest first; by
  % blocks of exact distances, LOWESTSET picking them (among equal
  % distances the lower column number first).
  n = columns (Z);
  Q = cell (1, n);
  for c = 1:max (y)
    mine = find (y == c);
    others = find (y != c);
    Zo = Z(:, others);
    sq = sumsq (Zo, 1)';
    take = min (m, numel (others));
    width = max (1, floor (2 ^ 21 / numel (others)));
    for s = 1:width:numel (mine)
      b = mine(s:min (s + width - 1, numel (mine)));
      [~, R] = lowestset (sq - 2 * (Zo' * Z(:, b)), take);
      Q(b) = num2cell (reshape (others(R), take, []), 1);
    end
  end
  P = repelem (1:n, cellfun (@numel, Q));
  Q = vertcat (Q{:})';
end
