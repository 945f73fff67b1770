% _wholecall (folder): the Octave side of bench/wholecall_bench.py. Reads the
% data the driver wrote, checks every plug-in against Octave's own form,
% writes our results for numpy to check, then prints one line
% "T <tab> key <tab> ms" per time: the whole call with every result asked
% for (each is then copied by Octave into an array of its own), the kernel
% alone (bench/listkernels.cpp), Octave's vectorised form and the floors.
function _wholecall (folder)
  rd = @(name, r, c) _read_doubles (fullfile (folder, name), r, c);
  wr = @(name, v) _write_doubles (fullfile (folder, name), v);
  t = @(key, ms) printf ("T\t%s\t%.4f\n", key, ms);

  % count
  x = rd ("x", 1, 1e7);
  [U, K] = count (x);
  starts = [1, find(x(2:end) != x(1:end-1)) + 1];
  assert (isequal (U, x(starts)) && isequal (K, diff ([starts, numel(x) + 1])));
  wr ("count_U", U); wr ("count_K", K);
  t ("count_runs", numel (U));
  t ("count", median_ms (@() all_results ("count", 2, x), 9));
  [k, ~, rw] = listkernels ("count", 9, x);
  t ("count_kernel", k); t ("count_floor_rw", rw);
  t ("count_octave", median_ms (@() neighbours (x), 5));
  clear x U K starts;

  % bothonly
  A = rd ("A", 1, Inf); B = rd ("B", 1, Inf);
  A = reshape (A, 1, []); B = reshape (B, 1, []);
  [U, W] = bothonly (A, B);
  assert (isequal (U, setdiff (A, B)) && isequal (W, setdiff (B, A)));
  wr ("bothonly_U", U); wr ("bothonly_W", W);
  t ("bothonly_a", numel (A)); t ("bothonly_b", numel (B));
  t ("bothonly", median_ms (@() all_results ("bothonly", 2, A, B), 9));
  [k, ~, rw] = listkernels ("bothonly", 9, A, B);
  t ("bothonly_kernel", k); t ("bothonly_floor_rw", rw);
  t ("bothonly_octave", median_ms (@() {setdiff(A, B), setdiff(B, A)}, 3));
  clear A B U W;

  % bothonlyidx and bothonlyidxalt
  p = 1e7;
  P = rd ("P", 1, p); Q1 = rd ("Q1", 1, p); Q2 = rd ("Q2", 1, p);
  S1 = reshape (rd ("S1", 1, Inf), 1, []); S2 = reshape (rd ("S2", 1, Inf), 1, []);
  [N, G, T] = bothonlyidx (P, Q1, S1);
  tt = find (Q1 > P);
  assert (isequal (T, tt) && isequal (N, setdiff (tt, S1)) && isequal (G, setdiff (S1, tt)));
  wr ("bothonlyidx_N", N); wr ("bothonlyidx_G", G); wr ("bothonlyidx_T", T);
  t ("bothonlyidx", median_ms (@() all_results ("bothonlyidx", 3, P, Q1, S1), 9));
  [k, ~, rw] = listkernels ("bothonlyidx", 9, P, Q1, S1);
  t ("bothonlyidx_kernel", k); t ("bothonlyidx_floor_rw", rw);
  user = @(Q, S) {setdiff(find (Q > P), S), setdiff(S, find (Q > P)), find(Q > P)};
  t ("bothonlyidx_octave", median_ms (@() user (Q1, S1), 3));
  r = cell (1, 6);
  [r{:}] = bothonlyidxalt (P, Q1, S1, Q2, S2);
  assert (isequal (r(1:3), {N, G, T}));
  names = {"N1", "G1", "T1", "N2", "G2", "T2"};
  for i = 1:6
    wr (["bothonlyidxalt_" names{i}], r{i});
  end
  t ("bothonlyidxalt", median_ms (@() all_results ("bothonlyidxalt", 6, P, Q1, S1, Q2, S2), 9));
  t ("bothonlyidxalt_octave", median_ms (@() {user(Q1, S1), user(Q2, S2)}, 3));
  clear P Q1 Q2 S1 S2 N G T tt r;

  % pairgap
  X = rd ("X", 50, 20000); a = rd ("a", 1, 2e6); b = rd ("b", 1, 2e6);
  D = pairgap (X, a, b);
  assert (D, sum ((X(:, a) - X(:, b)) .^ 2, 1), -1e-10);
  wr ("pairgap_D", D);
  t ("pairgap", median_ms (@() pairgap (X, a, b), 9));
  t ("pairgap_kernel", listkernels ("pairgap", 9, X, a, b));
  % Reading X once, in order, from the L3 cache (it is 8 MB): the time of
  % reading the pairs' columns at that rate is that of 2m / n such passes.
  t ("pairgap_l3", median_ms (@() streamfloor (X), 21) * 2 * numel (a) / columns (X));
  t ("pairgap_random", median_ms (@() benchfloor (X, a, b, false), 9));
  t ("pairgap_octave", median_ms (@() sum ((X(:, a) - X(:, b)) .^ 2, 1), 3));
end

function [u, k] = neighbours (x)
  i = [true, x(2:end) != x(1:end-1)];
  u = x(i);
  k = diff ([find(i), numel(x) + 1]);
end

% A call of plug-in `name` that asks for its first `nout` results.
function all_results (name, nout, varargin)
  r = cell (1, nout);
  [r{:}] = feval (name, varargin{:});
end

function _write_doubles (file, v)
  f = fopen (file, "w");
  fwrite (f, v, "double");
  fclose (f);
end
