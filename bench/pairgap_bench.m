% pairgap and pairgappar over 2,000,000 random pairs of a 50 x 20,000 matrix,
% against the vectorised Octave form and the memory floor of the workload.
rand ("seed", 1); randn ("seed", 1);
d = 50; n = 20000; m = 2e6;
X = randn (d, n);
a = randi (n, 1, m); b = randi (n, 1, m);

ref = sum ((X(:, a) - X(:, b)) .^ 2, 1);
assert (pairgap (X, a, b), ref, -1e-10);
assert (isequal (pairgappar (X, a, b), pairgap (X, a, b)));

ours = median_ms (@() pairgap (X, a, b), 9);
par = median_ms (@() pairgappar (X, a, b), 9);
vec = median_ms (@() sum ((X(:, a) - X(:, b)) .^ 2, 1), 3);
flr = median_ms (@() benchfloor (X, a, b, false), 9);
flrpar = median_ms (@() benchfloor (X, a, b, true), 9);

w = sprintf ("%dx%d, %.0e pairs", d, n, m);
benchrow (["pairgap " w], ours, "octave sum((X(:,a)-X(:,b)).^2,1)", vec);
benchrow (["pairgap " w], ours, "memory floor: read both columns", flr);
threads = getenv ("OMP_NUM_THREADS");
if (isempty (threads))
  threads = sprintf ("%d", nproc ());
end
benchrow (["pairgappar " w ", " threads " threads"], par, "pairgap (1 thread)", ours);
benchrow (["pairgappar " w ", " threads " threads"], par, ["memory floor, " threads " threads"], flrpar);
printf ("pairgappar: %.2fx pairgap; the threaded read floor is %.2fx the one-thread floor\n", ours / par, flr / flrpar);
