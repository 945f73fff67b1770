% marginloss on 10,000 clustered points in 50 dimensions, 3 targets and 30
% impostor candidates per point, against the same loss and gradient written
% vectorised in Octave (gathered columns, one sparse matrix for the gradient),
% and against its own build with the impostor sums as four scalars instead
% of one vector (bench/marginlossscalar.cpp), which must give the same bits.
%
% Data: 100 clusters of 100 points, three classes mixed in each cluster,
% each class slightly off the cluster's centre; the targets of a point are
% the 3 nearest points of its class, its impostors the 30 nearest points of
% other classes, all within its cluster; the points are then shuffled so
% that neighbours lie anywhere in memory. About a sixth of the hinges are
% active. The data are written to /tmp for marginloss_bench.py, which runs
% the numpy/scipy form on exactly these data.
1;

function [X, T, I] = margin_data (n, d, kt, ki)
  rand ("seed", 7); randn ("seed", 7);
  per = 100;
  X = zeros (d, n); T = zeros (kt, n); I = zeros (ki, n);
  for c = 1:n / per
    b = (c - 1) * per + (1:per);
    lab = randi (3, 1, per);
    offset = 0.1 * randn (d, 3);
    X(:, b) = 3 * randn (d, 1) + offset(:, lab) + 0.35 * randn (d, per);
    Xb = X(:, b); sq = sum (Xb .^ 2, 1);
    D = sq' + sq - 2 * (Xb' * Xb); D(1:per+1:end) = Inf;
    same = lab' == lab;
    Ds = D; Ds(! same) = Inf; [~, o] = sort (Ds, 2); T(:, b) = b(o(:, 1:kt))';
    Do = D; Do(same) = Inf; [~, o] = sort (Do, 2); I(:, b) = b(o(:, 1:ki))';
  end
  perm = randperm (n); where(perm) = 1:n;   % point p moves to column where(p)
  X = X(:, perm);
  T = int16 (where(T(:, perm))); I = int16 (where(I(:, perm)));
end

function [L, G, active] = margin_octave (X, T, I)
  % The loss and gradient, vectorised: every distance from gathered columns,
  % every gradient term a pair of entries of one sparse n-by-n matrix M,
  % G = X * M (a term c * (x_a - x_b) added to column e is c at (a, e) and
  % -c at (b, e)).
  [d, n] = size (X); kt = rows (T); ki = rows (I);
  T = double (T); I = double (I);
  P = repmat (1:n, kt, 1); Q = repmat (1:n, ki, 1);
  Dt = reshape (sum ((X(:, P(:)) - X(:, T(:))) .^ 2, 1), kt, n);
  Di = reshape (sum ((X(:, Q(:)) - X(:, I(:))) .^ 2, 1), ki, n);
  H = 1 + reshape (Dt, kt, 1, n) - reshape (Di, 1, ki, n);   % kt x ki x n
  A = H > 0;
  L = (sum (Dt, 1) + reshape (sum (sum (H .* A, 1), 2), 1, n)) / 2;
  % Active hinges: point q, target ht, impostor hl.
  [k, j, q] = ind2sub (size (A), find (A));
  ht = T(sub2ind ([kt n], k, q)); hl = I(sub2ind ([ki n], j, q));
  active = numel (q);
  pp = P(:); pt = T(:);
  on = ones (numel (pp), 1); hon = ones (active, 1);
  % pull: +(x_p - x_t) to p, -(x_p - x_t) to t;
  % hinge: -(x_t - x_l) to p, -(x_p - x_t) to t, +(x_p - x_l) to l.
  r = [pp; pt; pp; pt; ht; hl; q; ht; q; hl];
  c = [pp; pp; pt; pt; q; q; ht; ht; hl; hl];
  v = [on; -on; -on; on; -hon; hon; -hon; hon; hon; -hon];
  G = X * sparse (r, c, v, n, n);
end

n = 10000; d = 50; kt = 3; ki = 30;
[X, T, I] = margin_data (n, d, kt, ki);
f = fopen (sprintf ("/tmp/marginloss_bench_%dx%d.bin", d, n), "w");
fwrite (f, [n d kt ki], "int32"); fwrite (f, X, "double");
fwrite (f, T, "int16"); fwrite (f, I, "int16");
fclose (f);
if (exist ("data_only", "var"))   % marginloss_bench.py asked for the data alone
  return;
end

[L, G] = marginloss (X, T, I);
[Lv, Gv, active] = margin_octave (X, T, I);
printf ("marginloss: %d of %d hinges active (%.1f%%)\n", active, kt * ki * n, 100 * active / (kt * ki * n));
lerr = max (abs (L - Lv) ./ max (abs (Lv), 1));
gerr = max (abs (G(:) - Gv(:))) / max (abs (Gv(:)));
printf ("marginloss vs octave: loss rel. diff %.2g, gradient diff %.2g of max\n", lerr, gerr);
assert (lerr < 1e-12 && gerr < 1e-12, "marginloss and the Octave form disagree");

% The impostor distances as one vector of four sums against four scalar
% sums (bench/marginlossscalar.cpp): the same bits, and the gain.
[Ls, Gs] = marginlossscalar (X, T, I);
assert (isequal (Ls, L) && isequal (Gs, G), "the vector and scalar impostor sums differ");

% Interleaved, so that every contender sees the same load on the machine:
% medians of 15 calls of ours and of the scalar form, 5 of the Octave form.
marginloss (X, T, I); marginlossscalar (X, T, I);
t = zeros (3, 15);
for r = 1:15
  s = tic; marginloss (X, T, I); t(1, r) = toc (s);
  s = tic; marginlossscalar (X, T, I); t(2, r) = toc (s);
  if (mod (r, 3) == 0)
    s = tic; margin_octave (X, T, I); t(3, r / 3) = toc (s);
  end
end
ours = 1e3 * median (t(1, :)); sca = 1e3 * median (t(2, :)); vec = 1e3 * median (t(3, 1:5));
w = sprintf ("marginloss %dx%d, %d targets, %d impostors", d, n, kt, ki);
benchrow (w, ours, "octave vectorised, sparse gradient", vec);
benchrow (w, ours, "marginloss, impostor sums as 4 scalars", sca);
