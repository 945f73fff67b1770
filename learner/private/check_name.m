function s = check_name (fold)
  F = max ([fold, 0]);
  if (F == 0)
    s = "none";
  elseif (F == 1)
    s = sprintf ("%d of %d points held out", sum (fold == 1), numel (fold));
  else
    s = sprintf ("%d folds of %d points", F, sum (fold > 0));
  end
end
