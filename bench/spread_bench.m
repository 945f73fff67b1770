% spreadfull at d = 100 with 100,000 pairs and at d = 10 with 1,000,000
% pairs of random columns, against V*V' in Octave with V = X(:,a) - X(:,b);
% spreadweighted and spreaddiag against their Octave forms; the same sums
% with every pair on one pair of columns (the arithmetic without the
% gathers); and the tiled sum at every register width the processor has
% (bench/spreadlanes.cpp), which must all give the same bits.
% spread_bench.py runs numpy's V.T @ V.
1;

function rows_for (d, n, m)
  rand ("seed", d); randn ("seed", d);
  X = randn (d, n);
  a = randi (n, 1, m); b = randi (n, 1, m); w = rand (1, m);
  V = X(:, a) - X(:, b);
  S = spreadfull (X, a, b);
  err = max (abs (S(:) - reshape (V * V', [], 1))) / max (abs (S(:)));
  printf ("spreadfull %dx%d, %.0e pairs vs octave V*V': max diff %.2g of max\n", d, n, m, err);
  assert (err < 1e-12, "spreadfull and V*V' disagree");
  assert (isequal (spreadweighted (X, a, b, ones (1, m)), S), "unit weights differ from spreadfull");
  assert (isequal (spreaddiag (X, a, b), diag (diag (S))), "spreaddiag differs from the diagonal");
  names = {"plain doubles", "SSE2", "AVX2", "AVX-512"};
  widths = [];
  for l = 0:3
    T = spreadlanes (X, a, b, [], l);
    if (! isempty (T))
      assert (isequal (T, S), sprintf ("the %s width differs", names{l + 1}));
      assert (isequal (spreadlanes (X, a, b, w, l), spreadweighted (X, a, b, w)));
      widths(end+1) = l;
    end
  end

  runs = 9;
  ours = median_ms (@() spreadfull (X, a, b), runs);
  vvt = median_ms (@() (X(:, a) - X(:, b)) * (X(:, a) - X(:, b))', 3);
  wk = sprintf ("%dx%d, %.0e pairs", d, n, m);
  benchrow (["spreadfull " wk], ours, "octave V*V', V = X(:,a) - X(:,b)", vvt);
  % The arithmetic alone: the same pairs count on one pair of columns, which
  % stay in the nearest cache.
  one = ones (1, m);
  benchrow (["spreadfull " wk], ours, "floor: same sums on one pair of columns", ...
            median_ms (@() spreadfull (X, one, 2 * one), runs));
  for l = widths(widths < max (widths))
    benchrow (["spreadfull " wk], ours, ["the same sum, " names{l + 1} " tiles"], ...
              median_ms (@() spreadlanes (X, a, b, [], l), runs));
  end
  wt = median_ms (@() spreadweighted (X, a, b, w), runs);
  benchrow (["spreadweighted " wk], wt, "octave (V .* w) * V'", median_ms (@() (V .* w) * V', 3));
  dg = median_ms (@() spreaddiag (X, a, b), runs);
  benchrow (["spreaddiag " wk], dg, "octave sum (V .^ 2, 2)", ...
            median_ms (@() sum ((X(:, a) - X(:, b)) .^ 2, 2), 3));
end

rows_for (100, 10000, 1e5);
rows_for (10, 10000, 1e6);
