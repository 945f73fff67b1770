function fit = iterate (fit)
  % One quasi-Newton iteration of FIT within its stage, with a line search
  % by halving until the loss falls enough (Armijo); the stage ends when no
  % step lowers the loss or the gain falls below TOL of the loss.
  opt = fit.opt;
  [d, n] = size (fit.X);
  t0 = tic ();
  g = fit.g;
  L = fit.L;
  p = -two_loop (g(:), fit.S, fit.Y, fit.rho, fit.kept);
  slope = g(:)' * p;
  if (! (slope < 0))                         % not a descent direction: start afresh
    fit.kept = [];
    p = -g(:);
    slope = g(:)' * p;
  end
  if (isempty (fit.kept) && fit.iteration == 0)
    a = min (1, 1 / norm (g(:)));
  elseif (isempty (fit.kept))
    a = min (1, 0.1 * norm (L, "fro") / norm (g(:)));   % a learned L moves less
  else
    a = 1;
  end
  accepted = false;
  for tries = 1:40
    Lnew = L + a * reshape (p, size (L));
    Znew = Lnew * fit.X;
    [fnew, gnew] = margin_loss (Znew, fit.X, fit.layout);
    if (fnew <= fit.f + 1e-4 * a * slope)
      accepted = true;
      break;
    end
    a /= 2;
  end
  if (! accepted)
    % No step along this direction lowers the loss: L is as good as the
    % line search can tell, and the stage ends.
    fit.instage = false;
    if (! (slope < 0) || ! (norm (g(:)) > 0))
      fit.done = true;                        % a zero gradient: nothing to learn from here
    end
    return;
  end
  s = a * p;
  yv = gnew(:) - g(:);
  if (s' * yv > 1e-10 * norm (s) * norm (yv))
    kept = fit.kept;
    if (numel (kept) < opt.memory)
      col = numel (kept) + 1;
    else
      col = kept(1);
      kept(1) = [];
    end
    historystore (s, yv, fit.S, fit.Y, 0, int32 (col));
    fit.rho(col) = 1 / (s' * yv);
    kept(end+1) = col;
    fit.kept = kept;
  end
  drop = fit.f - fnew;
  fit.L = Lnew;
  fit.f = fnew;
  fit.g = gnew;
  fit.iteration++;
  if (drop < opt.tol * abs (fnew))
    fit.instage = false;
  end
  if (! opt.record)
    return;                                   % (no history asked for: no count of its pairs)
  end
  [active, triples] = active_pairs (Znew, fit.T, fit.P, fit.Q);
  [left, entered] = bothonly (fit.previous, active);
  fit.previous = active;
  h.fit = fit.index;
  h.points = n;
  h.stage = fit.stage;
  h.iteration = fit.iteration;
  h.loss = fnew;
  h.active = triples;
  h.impostors = numel (active);
  h.entered = numel (entered);
  h.left = numel (left);
  h.candidates = numel (fit.P);
  h.step = norm (s);
  h.gradient = norm (gnew(:));
  h.heldout = NaN;
  h.seconds = toc (t0);
  h.line = progress_line (h);
  fit.history(end+1) = h;
  if (opt.verbose)
    printf ("%s\n", h.line);
  end
end
