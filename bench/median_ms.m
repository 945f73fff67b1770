function ms = median_ms (f, runs)
  % Median wall time of f() over `runs` calls, in milliseconds; one warm-up call first.
  f ();
  t = zeros (1, runs);
  for i = 1:runs
    s = tic; f (); t(i) = toc (s) * 1e3;
  end
  ms = median (t);
end
