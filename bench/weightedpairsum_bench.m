% weightedpairsum on 1000 x 1000 columns in 20 dimensions, against the same
% loss vectorised in Octave through the matrix-product expansion
% |a - b|^2 = |a|^2 + |b|^2 - 2 a'b (rounded differently), and against the
% floor of any sum in one fixed order: a loop that is nothing but the chain
% of its 20,000,000 additions (bench/addchain.cpp).
% weightedpairsum_bench.py runs the numpy form.
rand ("seed", 5); randn ("seed", 5);
d = 20; na = 1000; nb = 1000;
A = randn (d, na); B = randn (d, nb); W = rand (nb, na); v = rand (1, na); s = 0.5;

vectorised = @() s * sum (sum (W .* (sum (B .^ 2, 1)' + sum (A .^ 2, 1) - 2 * (B' * A)) .* v));
L = weightedpairsum (A, B, W, s, v);
err = abs (L - vectorised ()) / abs (L);
printf ("weightedpairsum vs octave expansion: rel. diff %.2g\n", err);
assert (err < 1e-10, "weightedpairsum and the Octave form disagree");

terms = rand (1, 64);
ours = median_ms (@() weightedpairsum (A, B, W, s, v), 9);
w = sprintf ("weightedpairsum %dx%d vs %dx%d columns", d, na, d, nb);
benchrow (w, ours, "octave expansion, B'*A", median_ms (vectorised, 5));
benchrow (w, ours, "floor: the chain of d*nA*nB adds alone", median_ms (@() addchain (terms, d * na * nb), 9));
