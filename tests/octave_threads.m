% The threaded plug-ins with a default team far larger than their work,
% under an address-space limit (octave_threads.sh starts this with
% OMP_NUM_THREADS=64 under ulimit -v): a team never has more threads than
% pairs or columns, and records are made for the threads that run, so three
% pairs, and one feature column over many nodes, fit where one thread fits.
% Results are checked against the serial twins: pairgap, levelsplit,
% ballnear, and for two outputs the split arithmetic written out.
% Usage: octave-cli --no-gui --norc --quiet octave_threads.m <plug-in folder>
args = argv ();
addpath (args{1});

% Three pairs: a team of three threads, not 64.
X = [0 3 6 1; 0 4 8 1];
a = [1 2 4]; b = [3 4 4];
assert (isequal (pairgappar (X, a, b), pairgap (X, a, b), [100 13 0]));

% Two columns: a team of two threads.
[V, R] = lowestsetpar ([5 1; 3 1; 3 1], 2);
assert (isequal (V, [3 1; 3 1]) && isequal (R, [3 2; 2 1]));

% Three test points with K = N = 1e6: a team of three threads, each with a
% heap of 12 MB; 64 threads' heaps and stacks would not fit the limit.
randn ("seed", 5);
data = randn (1, 1e6);
[order, pivots, radius, jumpindex, kids] = ballgrow (data, 15);
x = data(order);
[I, D] = ballnearpar (x, [0.5 -3 10], 1e6, pivots, radius, jumpindex, kids);
[I0, D0] = ballnear (x, [0.5 -3 10], 1e6, pivots, radius, jumpindex, kids);
assert (isequal (I, I0) && isequal (D, D0) && isequal (sort (I(:, 2)), (1:1e6)'));
clear data order pivots radius jumpindex kids x I D I0 D0;

% One feature column over n nodes of two points each: node j holds points
% 2j-1 and 2j at values 2j-1 and 2j, so it has one candidate, at 2j - 0.5,
% with one point on each side. The records of one thread fit the limit, 64
% threads' would not.
n = 2.5e5;
randn ("seed", 7);
V = (1:2*n)'; P = V;
node = ceil ((1:2*n) / 2);
feature = 1;

y = randn (1, 2*n);
s1 = y(1:2:end) + y(2:2:end);
st1 = {2 * ones(1, n), s1, s1 / 2, 0};
[t, i, c] = levelsplit (V, P, y, node, feature, st1);
assert (isequal (t, (2:2:2*n) - 0.5));
[tp, ip, cp] = levelsplitpar (V, P, y, node, feature, st1);
assert (isequal (tp, t) && isequal (ip, i) && isequal (cp, c));
[tm, im, cm] = levelsplitmany (V, P, y, node, feature, st1);
assert (isequal (tm, t) && isequal (im, i) && isequal (cm, c));
clear y s1 st1 t i c tp ip cp tm im cm;

% Two outputs: K = 0 - (R / 1 + L / 1) with L and R summed over the outputs
% in order; the children are the two points' targets. Half the node holds
% each side, within the balance limit of levelsplitmanycap.
Y = randn (2, 2*n);
left = Y(:, 1:2:end); s2 = left + Y(:, 2:2:end);
st2 = {2 * ones(1, n), s2, s2 / 2, 0};
want_i = 0 - (sum ((s2 - left) .^ 2, 1) + sum (left .^ 2, 1));
want_c = reshape ([left; s2 - left], 1, []);
for name = {"levelsplitmany", "levelsplitmanycap"}
  [t, i, c] = feval (name{1}, V, P, Y, node, feature, st2);
  assert (isequal (t, (2:2:2*n) - 0.5) && isequal (i, want_i) && isequal (c, want_c), name{1});
end
