function [X, unit] = normalise (X)
  % X moved by an offset and scaled to mean 0 and a mean squared length of
  % 1 (UNIT the scale): first scaled by its largest entry (no overflow),
  % then moved to its first point (a feature equal in every point becomes
  % exactly 0), then centred. Distances keep their ratios.
  top = max (abs (X(:)));
  X /= top;
  X -= X(:, 1);
  again = max (abs (X(:)));
  X /= again;
  X -= mean (X, 2);
  spread = sqrt (mean (sumsq (X, 1)));
  X /= spread;
  unit = top * again * spread;
end
