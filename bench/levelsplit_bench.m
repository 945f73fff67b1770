% The layer split searches on one layer of 1,000,000 points in 128 nodes:
% levelsplit on one feature column against the memory-bound limit of the
% bytes each scanned position touches (measured in the same run by the
% bench-only plug-in layerfloor), and the threaded searches on 16 columns
% against themselves on one thread. The team's size comes from
% OMP_NUM_THREADS, so the one-thread times come from a second octave-cli
% started with OMP_NUM_THREADS=1 on the same data (same seeds);
% it runs this file with LEVELSPLIT_BENCH_CHILD set and prints its times
% and a checksum of its results, which must match ours.
child = ! isempty (getenv ("LEVELSPLIT_BENCH_CHILD"));
rand ("seed", 5); randn ("seed", 5);
P = 1e6; n = 128; g = 16; o = 4;
nodes = randi (n, 1, P);
y1 = randn (1, P);
y4 = randn (o, P);
[sv, sp] = sort (rand (P, g));           % ascending within every node
state1 = {accumarray(nodes', 1)', accumarray(nodes', y1')'};
state1{3} = state1{2} ./ state1{1}; state1{4} = zeros (1, g);
sums4 = zeros (o, n);
for k = 1:o
  sums4(k, :) = accumarray (nodes', y4(k, :)')';
end
state4 = {state1{1}, sums4, sums4 ./ state1{1}, zeros(1, g)};
feats = (1:g)';

par = @() levelsplitpar (sv, sp, y1, nodes, feats, state1);
many = @() levelsplitmany (sv, sp, y4, nodes, feats, state4);
many1 = @() levelsplitmany (sv, sp, y1, nodes, feats, state1);
cap = @() levelsplitmanycap (sv, sp, y4, nodes, feats, state4);
checksum = @(f) sum (f () (:));

if (child)
  printf ("ONE\tpar\t%.17g\t%.6f\n", checksum (par), median_ms (par, 5));
  printf ("ONE\tmany\t%.17g\t%.6f\n", checksum (many), median_ms (many, 5));
  printf ("ONE\tcap\t%.17g\t%.6f\n", checksum (cap), median_ms (cap, 5));
  return;
end

% Agreement before timing.
[t1, i1, c1] = levelsplit (sv(:, 1), sp(:, 1), y1, nodes, 1, state1);
[tp, ip, cp] = levelsplitpar (sv, sp, y1, nodes, feats, state1);
assert (isequal (t1, tp(1, :)) && max (abs (i1 - ip(1, :))) <= 1e-9 * max (abs (i1)));
[tm, im, cm] = levelsplitmany (sv, sp, y1, nodes, feats, state1);
assert (isequal (tm, tp) && isequal (im, ip) && isequal (cm, cp));

here = fileparts (mfilename ("fullpath"));
cmd = sprintf (["LEVELSPLIT_BENCH_CHILD=1 OMP_NUM_THREADS=1 octave-cli --no-gui --norc --quiet --eval " ...
                "\"addpath('%s'); addpath('%s'); addpath('%s'); run('%s');\" 2>/dev/null"], ...
               fileparts (which ("levelsplit")), fileparts (which ("layerfloor")), here, ...
               fullfile (here, "levelsplit_bench.m"));
[status, out] = system (cmd);
one = struct ();
for line = strsplit (out, "\n")
  w = strsplit (line{1}, "\t");
  if (numel (w) == 4 && strcmp (w{1}, "ONE"))
    one.(w{2}) = [str2double(w{3}), str2double(w{4})];
  end
end
assert (isfield (one, "par") && isfield (one, "many") && isfield (one, "cap"), "the one-thread run failed:\n%s", out);
assert (one.par(1) == checksum (par) && one.many(1) == checksum (many) && one.cap(1) == checksum (cap), ...
        "one thread and the default team disagree");

ours = median_ms (@() levelsplit (sv(:, 1), sp(:, 1), y1, nodes, 1, state1), 15);
stream = median_ms (@() layerfloor (sv(:, 1), sp(:, 1), y1, nodes, 1, 0), 15);
gather = median_ms (@() layerfloor (sv(:, 1), sp(:, 1), y1, nodes, 1, 1), 15);
prefetched = median_ms (@() layerfloor (sv(:, 1), sp(:, 1), y1, nodes, 1, 2), 15);
floor16 = median_ms (@() layerfloor (sv, sp, y1, nodes, 1, 2, false), 5);
floor16t = median_ms (@() layerfloor (sv, sp, y1, nodes, 1, 2, true), 5);
% levelsplitmany with one output and levelsplitpar run by turns, so that
% a burst of load from elsewhere on the machine hits both alike.
t = zeros (2, 11);
par (); many1 ();
for k = 1:columns (t)
  s = tic; par (); t(1, k) = toc (s) * 1e3;
  s = tic; many1 (); t(2, k) = toc (s) * 1e3;
end
tpar = median (t(1, :));
tmany1 = median (t(2, :));
tmany = median_ms (many, 7);
tcap = median_ms (cap, 7);

% The same scan on a layer small enough to stay in cache: what the work per
% position costs when memory is not in the way.
Ps = 5e4;
small = median_ms (@() levelsplit (sv(1:Ps, 1), (1:Ps)', y1, nodes, 1, state1), 31);

team = nproc ();
if (! isempty (getenv ("OMP_NUM_THREADS")))
  team = str2double (getenv ("OMP_NUM_THREADS"));
end
w = "1e6 points, 128 nodes";
benchrow (["levelsplit " w ", 1 column"], ours, "memory-bound limit: stream 32 B/position", stream);
benchrow (["levelsplit " w ", 1 column"], ours, "memory floor: same reads, gathered", gather);
benchrow (["levelsplit " w ", 1 column"], ours, "memory floor: gathered, prefetched ahead", prefetched);
benchrow (sprintf ("levelsplitpar %s, 16 columns, %d threads", w, team), tpar, "same, 1 thread", one.par(2));
benchrow (sprintf ("levelsplitpar %s, 16 columns, %d threads", w, team), tpar, ...
          sprintf ("floor: the same reads, %d threads", team), floor16t);
benchrow (sprintf ("levelsplitmany o=4 %s, 16 columns, %d threads", w, team), tmany, "same, 1 thread", one.many(2));
benchrow (sprintf ("levelsplitmanycap o=4 %s, 16 columns, %d threads", w, team), tcap, "same, 1 thread", one.cap(2));
benchrow (sprintf ("levelsplitmany o=1 %s, 16 columns, %d threads", w, team), tmany1, "levelsplitpar, same", tpar);
printf (["levelsplit: %.2f ns/position; streaming its 32 bytes: %.2f ns (%.1f GB/s), ratio %.2f; " ...
         "same reads gathered: %.2f ns, prefetched: %.2f ns, ratio %.2f; target 2.5\n"], ...
        ours * 1e6 / P, stream * 1e6 / P, 32 * P / (stream * 1e6), ours / stream, gather * 1e6 / P, ...
        prefetched * 1e6 / P, ours / prefetched);
printf ("levelsplit on %d points in cache: %.2f ns/position\n", Ps, small * 1e6 / Ps);
printf ("threads: %d; the floor's own reads on 16 columns: 1 thread %.2f ms, %d threads %.2f ms, speed-up %.2f\n", ...
        team, floor16, team, floor16t, floor16 / floor16t);
printf ("threads: %d; speed-up over 1 thread: levelsplitpar %.2f, levelsplitmany %.2f, levelsplitmanycap %.2f; target %.2f\n", ...
        team, one.par(2) / tpar, one.many(2) / tmany, one.cap(2) / tcap, 0.6 * team);
