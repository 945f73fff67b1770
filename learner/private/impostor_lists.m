function [P, Q] = impostor_lists (Z, y, m)
  % The M nearest points of other classes of every point (all of them where
  % there are fewer), as pairs (P(j), Q(j)) sorted by P, nearest first; by
  % blocks of distances, LOWESTSET picking them (among equal distances the
  % lower column number first). A block is one product: the rows
  % [-2 z_q; |z_q|^2] of the candidates times the columns [z_p; 1] give
  % |z_p - z_q|^2 - |z_p|^2, which orders every column as the distances do.
  n = columns (Z);
  Q = cell (1, n);
  for c = 1:max (y)
    mine = find (y == c);
    others = find (y != c);
    Zo = Z(:, others);
    A = [-2 * Zo; sumsq(Zo, 1)]';
    take = min (m, numel (others));
    width = max (1, floor (2 ^ 21 / numel (others)));
    for s = 1:width:numel (mine)
      b = mine(s:min (s + width - 1, numel (mine)));
      [~, R] = lowestset (A * [Z(:, b); ones(1, numel (b))], take);
      Q(b) = num2cell (reshape (others(R), take, []), 1);
    end
  end
  P = repelem (1:n, cellfun (@numel, Q));
  Q = vertcat (Q{:})';
end
