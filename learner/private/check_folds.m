function fold = check_folds (y, F, k)
  % The part each point is held out in (0: never held out). Up to 5,000
  % points: F parts, the points of each class dealt out in turn; a class
  % too small to keep k + 1 learning points in every part is never held
  % out. Above: one part of at most 5,000 points, evenly spaced within
  % every class.
  n = numel (y);
  fold = zeros (1, n);
  if (F == 0)
    return;
  end
  if (n <= 5000)
    if (n > 2000)
      F = min (F, 3);                         % larger parts: three are enough, and cost less
    end
    for c = 1:max (y)
      own = find (y == c);
      if (numel (own) - ceil (numel (own) / F) >= k + 1)
        fold(own) = mod (0:numel (own) - 1, F) + 1;
      end
    end
  else
    part = n / F;
    for c = 1:max (y)
      own = find (y == c);
      take = min (round (numel (own) * part / n), numel (own) - k - 1);
      if (take > 0)
        fold(own(unique (round (linspace (1, numel (own), take + 2)(2:end-1))))) = 1;
      end
    end
  end
  if (numel (unique (y(fold > 0))) < 2 && max (fold) > 0)
    fold(:) = 0;                              % a check of one class tells nothing
  end
end
