% lowestset on a 5000 x 2000 matrix, k = 10, against Octave's sort of every
% column (the first k rows kept), and lowestsetpar against lowestset and
% against the memory floor of reading the matrix once, on one thread and on
% the team (bench/streamfloor.cpp), with the machine's own scaling of a
% compute-only loop on that team (bench/_machine_scaling.m). numpy's
% argpartition is the peer in lowestset_bench.py.
randn ("state", 2);
r = 5000; n = 2000; k = 10;
X = randn (r, n);

[V, R] = lowestset (X, k);
S = sort (X);
assert (isequal (V, S(1:k, :)) && isequal (X(R + r * (0:n-1)), V));
[Vp, Rp] = lowestsetpar (X, k);
assert (isequal (Vp, V) && isequal (Rp, R));

% Apart, not by turns: after a threaded call the team's threads spin for a
% while, which would slow the one-thread call that follows.
ours = median_ms (@() lowestset (X, k), 15);
par = median_ms (@() lowestsetpar (X, k), 15);
srt = median_ms (@() sort (X), 3);
flr = median_ms (@() streamfloor (X, false), 15);
flrpar = median_ms (@() streamfloor (X, true), 15);

team = nproc ();
if (! isempty (getenv ("OMP_NUM_THREADS")))
  team = str2double (getenv ("OMP_NUM_THREADS"));
end
w = sprintf ("%dx%d, k=%d", r, n, k);
benchrow (["lowestset " w], ours, "octave [S, P] = sort (X)", srt);
benchrow (["lowestset " w], ours, "memory floor: read X once, 1 thread", flr);
benchrow (sprintf ("lowestsetpar %s, %d threads", w, team), par, "lowestset (1 thread)", ours);
benchrow (sprintf ("lowestsetpar %s, %d threads", w, team), par, sprintf ("memory floor, %d threads", team), flrpar);
printf (["lowestsetpar: %.2fx lowestset with %d threads (target %.1fx, or within 1.3x of the read floor); " ...
         "%.2fx its threaded read floor, which is %.2fx the one-thread floor\n"], ...
        ours / par, team, 0.6 * team, par / flrpar, flr / flrpar);
% The kernels alone, on result storage made once (bench/lowestkernels.cpp):
% the whole calls above also hold the host's making of the results, whose
% fresh pages, where the host hands them out, cost a thread of the team
% more than its share of the selection.
[kser, kpar] = lowestkernels (X, k, 31);
benchrow (sprintf ("lowestsetpar %s, %d threads, kernel alone", w, team), kpar, "lowestset kernel alone (1 thread)", kser);
printf ("lowestsetpar kernel alone: %.2fx the lowestset kernel with %d threads (target %.1fx)\n", kser / kpar, team, 0.6 * team);
_machine_scaling (sprintf ("lowestsetpar %s", w), ours, columns (X));
