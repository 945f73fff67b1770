function r = two_loop (g, S, Y, rho, kept)
  % The L-BFGS direction H*g from the kept pairs, newest first.
  r = g;
  alpha = zeros (1, numel (kept));
  for i = numel (kept):-1:1
    c = kept(i);
    alpha(i) = rho(c) * (S(:, c)' * r);
    r -= alpha(i) * Y(:, c);
  end
  if (! isempty (kept))
    c = kept(end);
    r *= (S(:, c)' * Y(:, c)) / (Y(:, c)' * Y(:, c));
  end
  for i = 1:numel (kept)
    c = kept(i);
    beta = rho(c) * (Y(:, c)' * r);
    r += (alpha(i) - beta) * S(:, c);
  end
end
