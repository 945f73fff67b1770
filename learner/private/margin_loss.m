function [loss, GL] = margin_loss (Z, X, layout)
  % The loss of map L and its gradient with respect to L, for the points
  % Z = L * X, from the layout's targets and impostor candidates
  % (MARGINLOSS over each block).
  [d, n] = size (Z);
  G = zeros (d, n);
  loss = 0;
  inf_column = Inf (d, 1);
  for i = 1:numel (layout.blocks)
    b = layout.blocks{i};
    [lossrow, Gb] = marginloss ([Z(:, b.cols), inf_column], b.T, b.I);
    loss += sum (lossrow(1:b.work));
    if (isempty (b.fold))
      G(:, b.cols) += Gb(:, 1:end-1);
    else
      G(:, b.unique) += Gb(:, 1:end-1) * b.fold;
    end
  end
  % Copies repeated their point's pull terms: take them back.
  if (! isempty (layout.again))
    ZA = Z * layout.again;
    loss -= 0.5 * sum (sum (Z .* ZA));
    G -= ZA;
  end
  GL = G * X';
end
