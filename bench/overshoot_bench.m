% overshoot (X 50 x 2000, V 100 x 1000, I of 1000 row numbers) and
% overshootalt (X 50 x 2000, V 1000 x 2000, I of 100) against the same sums
% vectorised in Octave, sum(max(v - h, 0)) over blocks of columns of X. The
% numpy forms, blocked and sorting, are in overshoot_bench.py.
1;

function S = blocked (X, V, I, own, width)
  n = columns (X); m = numel (I); d = rows (V);
  S = zeros (1, n);
  for a = 1:width:n
    b = a:min (a + width - 1, n);
    H = reshape (X(I, b), 1, m, numel (b));                 % 1 x m x w thresholds
    if (own)
      Vb = reshape (V(:, b), d, 1, numel (b));              % d x 1 x w
    else
      Vb = V;                                               % d x m
    end
    S(b) = reshape (sum (sum (max (Vb - H, 0), 1), 2), 1, []);
  end
end

randn ("state", 8); rand ("state", 8);
cases = {"overshoot", 50, 2000, 100, 1000, 1000, false; "overshootalt", 50, 2000, 1000, 2000, 100, true};
for c = 1:rows (cases)
  [name, q, n, d, e, m, own] = cases{c, :};
  X = randn (q, n); V = randn (d, e); I = randi (q, 1, m);
  f = str2func (name);
  S = f (X, V, I);
  ref = blocked (X, V, I, own, 25);
  assert (S, ref, -1e-12);
  ours = median_ms (@() f (X, V, I), 9);
  vec = median_ms (@() blocked (X, V, I, own, 25), 1);   % slow: one timed run
  benchrow (sprintf ("%s X %dx%d, V %dx%d, %d rows", name, q, n, d, e, m), ours, ...
            "octave sum(max(v - h, 0)), blocked", vec);
end
