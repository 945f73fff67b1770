function fit = advance (fit, last)
  % FIT run on until it has made LAST iterations in all, or has ended: a
  % stage whose targets are those of the stage before, a stage after which
  % the last stage gained less than TOL, STAGES stages, or a line search
  % that finds no lower loss. Each stage finds the targets and the impostor
  % lists in the map it starts from and keeps them; the step pairs carry
  % over from one stage to the next.
  opt = fit.opt;
  X = fit.X;
  y = fit.y;
  [d, n] = size (X);
  while (fit.iteration < last && ! fit.done)
    if (! fit.instage)
      if (fit.stage >= opt.stages)
        fit.done = true;
        break;
      end
      T = target_neighbours (fit.L * X, y, opt.k);
      if (fit.stage > 0 && isequal (T, fit.T))
        fit.done = true;                      % the targets stay: nothing more to learn
        break;
      end
      if (fit.stage > 1 && fit.f > (1 - opt.tol) * fit.stage_start)
        fit.done = true;                      % the last stage gained little: the next would gain less
        break;
      end
      if (fit.stage > 0)
        fit.stage_start = fit.f;              % the loss where the last stage ended, over its targets
      end
      fit.stage++;
      Z = fit.L * X;
      fit.T = T;
      [fit.P, fit.Q] = impostor_lists (Z, y, opt.impostors);
      fit.layout = block_layout (locality_order (Z), T, fit.P, fit.Q, opt.columns);
      [fit.f, fit.g] = margin_loss (Z, X, fit.layout);
      if (opt.record)
        fit.previous = active_pairs (Z, T, fit.P, fit.Q);
      end
      fit.instage = true;
    end
    fit = iterate (fit);
  end
end
