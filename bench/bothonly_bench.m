% The list utilities in Octave: bothonly on two ascending vectors of 5e6
% doubles, about half of each in the other, without duplicates (setdiff
% computes set differences, ours multiset ones: here they agree); bothonlyidx
% with p = 1e7 (Q > P at about half the positions) and S of 2.5e6 ascending
% positions; count on a sorted 1 x 1e7 row with runs of 1 to 20. Against
% what a user writes (setdiff, which sorts; unique with counts), a
% neighbour-compare form of the runs, and the memory floor of reading the
% same bytes once (bench/streamfloor.cpp). Results are checked first.
% Making results of tens of megabytes (fresh pages, zero-filled) can cost
% more than the kernels themselves, on some machines many times more: the
% kernel rows time the kernels alone, their outputs made once, against one
% read of the same inputs and against one pass that reads them and writes
% the outputs once (bench/listkernels.cpp), and a row per workload
% times the making of zero arrays of our results' full sizes.
rand ("state", 3); randn ("state", 3);

function kernel_rows (w, name, varargin)
  [ours, floor, floor_rw] = listkernels (name, 15, varargin{:});
  benchrow ([w ", kernel alone"], ours, "memory floor: read the inputs once", floor);
  benchrow ([w ", kernel alone"], ours, "memory floor: read inputs, write outputs once", floor_rw);
end

u = cumsum (0.5 + rand (1, 7.5e6));
side = randi (3, 1, numel (u));  % 1: A only, 2: B only, 3: both
A = u(side != 2); B = u(side != 1);
[U, W] = bothonly (A, B);
assert (isequal (U, setdiff (A, B)) && isequal (W, setdiff (B, A)));
AB = [A(:); B(:)];
w = sprintf ("bothonly %d+%d ascending, %d common", numel (A), numel (B), numel (A) - numel (U));
ours = median_ms (@() bothonly (A, B), 9);
benchrow (w, ours, "octave setdiff both ways", median_ms (@() {setdiff(A, B), setdiff(B, A)}, 3));
benchrow (w, ours, "memory floor: read A and B once", median_ms (@() streamfloor (AB), 9));
kernel_rows (w, "bothonly", A, B);
benchrow (w, ours, "octave zeros of our results' full sizes", median_ms (@() {zeros(1, numel (A)), zeros(1, numel (B))}, 9));
clear u side A B U W AB;

P = randn (1, 1e7); Q = randn (1, 1e7); S = sort (randperm (1e7, 2.5e6));
[N, G, T] = bothonlyidx (P, Q, S);
t = find (Q > P);
assert (isequal (T, t) && isequal (N, setdiff (t, S)) && isequal (G, setdiff (S, t)));
PQS = [P(:); Q(:); S(:)];
w = sprintf ("bothonlyidx p=%d, |S|=%d, |T|=%d", numel (P), numel (S), numel (T));
ours = median_ms (@() bothonlyidx (P, Q, S), 9);
user = @() {setdiff(find (Q > P), S), setdiff(S, find (Q > P))};
benchrow (w, ours, "octave find + setdiff both ways", median_ms (user, 3));
benchrow (w, ours, "memory floor: read P, Q and S once", median_ms (@() streamfloor (PQS), 9));
kernel_rows (w, "bothonlyidx", P, Q, S);
benchrow (w, ours, "octave zeros of our results' full sizes", ...
          median_ms (@() {zeros(1, numel (P)), zeros(1, numel (S)), zeros(1, numel (P))}, 9));
clear P Q S N G T t PQS;

runs = randi (20, 1, 1e6);
x = repelem (cumsum (0.5 + rand (1, numel (runs))), runs)(1:1e7);
[U, K] = count (x);
[v, ~, j] = unique (x);
assert (isequal (U, v) && isequal (K, accumarray (j(:), 1)'));
function [u, k] = neighbours (x)
  starts = [1, find(x(2:end) != x(1:end-1)) + 1];
  u = x(starts);
  k = diff ([starts, numel(x) + 1]);
end
[v, k] = neighbours (x);
assert (isequal (U, v) && isequal (K, k));
w = sprintf ("count 1x%d sorted, %d runs of 1-20", numel (x), numel (U));
ours = median_ms (@() count (x), 9);
benchrow (w, ours, "octave unique + accumarray", median_ms (@() unique (x), 3));
benchrow (w, ours, "octave neighbour compare + find", median_ms (@() neighbours (x), 5));
benchrow (w, ours, "memory floor: read X once", median_ms (@() streamfloor (x(:)), 9));
kernel_rows (w, "count", x);
benchrow (w, ours, "octave zeros of our results' full sizes", median_ms (@() {zeros(size (x)), zeros(1, numel (x))}, 9));
