function R = nearest_in (Zref, Zq, k, self)
  % The K nearest columns of ZREF of every column of ZQ: K-by-M column
  % numbers of ZREF, nearest first (among equal distances the lower number
  % first). By blocks of distances, one product a block: the rows
  % [-2 z_r; |z_r|^2] of the references times the columns [z_q; 1] give
  % |z_q - z_r|^2 - |z_q|^2, which orders every column as the distances do;
  % LOWESTSET picks the nearest. SELF true: ZQ is ZREF, and no column takes
  % itself.
  A = [-2 * Zref; sumsq(Zref, 1)]';
  m = columns (Zq);
  R = zeros (k, m);
  width = max (1, floor (2 ^ 21 / columns (Zref)));
  for s = 1:width:m
    b = s:min (s + width - 1, m);
    D = A * [Zq(:, b); ones(1, numel (b))];
    if (nargin > 3 && self)
      D(sub2ind (size (D), b, 1:numel (b))) = Inf;
    end
    [~, R(:, b)] = lowestset (D, k);
  end
end
