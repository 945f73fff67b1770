% The threaded plug-ins with a team of 64 asked for, under an address-space
% limit with room for a few threads' stacks and not for 64
% (octave_threads.sh): each runs on the threads that start, or on the
% calling thread alone, and returns its serial twin's results, bit for bit.
% Then a plug-in cleared and called again, worker processes forked from this
% one calling it, and the exit with workers waiting (the exit code counts).
% Usage: octave-cli --no-gui --norc --quiet octave_teams.m <plug-in folder>
args = argv ();
addpath (args{1});
threads = @() str2double (regexp (fileread ("/proc/self/status"), 'Threads:\s*(\d+)', "tokens", "once"){1});
start = threads ();

% Every call below has work enough for a large team (a smaller one runs on
% the calling thread alone). 450,000 pairs: the first call, which makes as
% many workers as the limit leaves room for.
rand ("seed", 3);
A = rand (3, 300);
a = randi (300, 1, 450000); b = randi (300, 1, 450000);
assert (isequal (pairgappar (A, a, b), pairgap (A, a, b)));
made = threads () - start;
printf ("pairgappar: %d of 63 workers made under the limit\n", made);
assert (made >= 2 && made < 63, "the limit must leave room for some workers, not for all");

% 20,000 columns of 40 with ties.
X = repmat ([3; 1; 2; 1], 10, 20000);
[V, R] = lowestsetpar (X, 2);
[V0, R0] = lowestset (X, 2);
assert (isequal (V, V0) && isequal (R, R0));

% 70 feature columns over four nodes; one output, then two and three. The
% multi-output searches' twins are themselves on one thread.
n = 3000; g = 70;
[values, points] = sort (rand (n, g));
node = mod (0:n-1, 4) + 1;
counts = accumarray (node', 1)';
layer = @(Y) {counts, Y * (node' == 1:4), (Y * (node' == 1:4)) ./ counts, zeros(1, g)};
y = randn (1, n);
[t, i, c] = levelsplitpar (values, points, y, node, 1:g, layer (y));
[t0, i0, c0] = levelsplitcols (values, points, y, node, 1:g, layer (y));
assert (isequal (t, t0) && isequal (i, i0) && isequal (c, c0));
for o = 2:3
  Y = randn (o, n);
  for name = {"levelsplitmany", "levelsplitmanycap"}
    setenv ("OMP_NUM_THREADS", "1");
    [t0, i0, c0] = feval (name{1}, values, points, Y, node, 1:g, layer (Y));
    setenv ("OMP_NUM_THREADS", "64");
    [t, i, c] = feval (name{1}, values, points, Y, node, 1:g, layer (Y));
    assert (isequal (t, t0) && isequal (i, i0) && isequal (c, c0), name{1});
  end
end

% 2,000 test points; the tree of 30,000 points built on the team too.
data = rand (3, 30000);
[order, pivots, radius, jumpindex, kids] = ballgrowpar (data, 15);
x = data(:, order);
q = rand (3, 2000);
[I, D] = ballnearpar (x, q, 7, pivots, radius, jumpindex, kids);
[I0, D0] = ballnear (x, q, 7, pivots, radius, jumpindex, kids);
assert (isequal (I, I0) && isequal (D, D0));

% Cleared (the plug-in is unloaded, its workers stopped first) and called
% again; then after clear all.
clear lowestsetpar
[V, R] = lowestsetpar (X, 2);
assert (isequal (V, V0) && isequal (R, R0));
clear all
X = repmat ([3; 1; 2; 1], 10, 20000);
[V0, R0] = lowestset (X, 2);
[V, R] = lowestsetpar (X, 2);
assert (isequal (V, V0) && isequal (R, R0));

% Worker processes forked from this one, whose plug-in has workers: a child
% makes workers of its own, or runs alone.
pkg load parallel
parts = parcellfun (2, @(c) lowestsetpar (c, 2), {X(:, 1:10000), X(:, 10001:20000)}, ...
                    "UniformOutput", false, "VerboseLevel", 0);
assert (isequal ([parts{:}], V0));
[V, R] = lowestsetpar (X, 2);
assert (isequal (V, V0) && isequal (R, R0));
