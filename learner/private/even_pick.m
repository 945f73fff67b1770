function pick = even_pick (y, m, k)
  % About M points, evenly spaced within each class, every class keeping
  % its share (and at least k + 1 points); all points when M is N.
  n = numel (y);
  if (m >= n)
    pick = 1:n;
    return;
  end
  pick = [];
  for c = 1:max (y)
    own = find (y == c);
    take = min (numel (own), max (k + 1, round (numel (own) * m / n)));
    pick = [pick, own(unique (round (linspace (1, numel (own), take))))];
  end
  pick = sort (pick);
end
