% The threaded plug-ins against the machine's own scaling, in the same run:
% for lowestsetpar (5,000 x 2,000, k = 10), pairgappar (2e6 pairs of a
% 50 x 20,000 matrix), ballnearpar's query (d = 16, 50,000 training points
% from a mixture of Gaussians, 2,000 test points, k = 10, leaf 15) and
% levelsplitmany (2e5 points, 16 columns, 3 outputs, 64 nodes), each call's
% speed-up over its serial twin beside the speed-up of an independent
% compute-only loop of as many iterations (columns, pairs, test points)
% sized to take as long as that twin (bench/_machine_scaling.m), three
% rounds, the medians reported.
%
% Two of them move more memory than they compute, and there a loop of pure
% arithmetic is not what the machine gives: the processors share the
% caches and the memory, and a loop that only reads and writes the bytes a
% call reads and writes, on the same team, gains what memory lets it gain,
% which on this machine is far less than what arithmetic gains. So beside
% pairgappar and levelsplitmany stands also an independent loop of the same
% memory traffic, in the same rounds (one thread, then the team), and their
% fraction of the machine's scaling is given against both loops. pairgappar:
% both columns of every pair read and one double per pair written into a
% fresh 1 x m result, as its frame makes it (bench/benchfloor.cpp; the host
% leaves a large result's pages to be touched first by those writes, which
% costs the threads about as much as the reads). levelsplitmany: every
% column's values and point numbers read in order and each point's targets
% and node number where the point names them, asked for 64 positions ahead
% as the scan asks (bench/layerfloor.cpp, mode 2). The compute-only rows stay
% as they were; for the two, the arithmetic loop says what the threads would
% gain without memory, the same-traffic loop what memory allows. Then a
% short call on a busy machine: pairgappar and pairgap on 2,000 pairs with
% twice as many busy processes as processors, started here and stopped by
% their process numbers. The team has OMP_NUM_THREADS threads, else one per
% processor.
rand ("seed", 3); randn ("seed", 3);
asked = getenv ("OMP_NUM_THREADS");
threads = asked;
if (isempty (threads))
  threads = sprintf ("%d", nproc ());
end

% The calls, each with its serial twin.
X = rand (5000, 2000);
cases = {"lowestsetpar 5000x2000 k=10", @() lowestsetpar (X, 10), @() lowestset (X, 10), 2000};
P = randn (50, 20000); a = randi (20000, 1, 2e6); b = randi (20000, 1, 2e6);
cases(end + 1, :) = {"pairgappar 50x20000, 2e6 pairs", @() pairgappar (P, a, b), @() pairgap (P, a, b), 2e6};
centres = 4 * randn (16, 20);
Y = centres(:, randi (20, 1, 5e4)) + randn (16, 5e4);
T = centres(:, randi (20, 1, 2000)) + randn (16, 2000);
[order, pivots, radius, jumpindex, kids] = ballgrow (Y, 15);
y = Y(:, order);
cases(end + 1, :) = {"ballnearpar query d=16 n=5e4 nt=2000 k=10", ...
                     @() ballnearpar (y, T, 10, pivots, radius, jumpindex, kids), ...
                     @() ballnear (y, T, 10, pivots, radius, jumpindex, kids), 2000};
m = 2e5; g = 16; o = 3; nodes = 64;
node = randi (nodes, 1, m); V = rand (m, g); [sv, sp] = sort (V); targets = randn (o, m);
counts = accumarray (node', 1, [nodes 1])';
sums = zeros (o, nodes);
for r = 1:o
  sums(r, :) = accumarray (node', targets(r, :)', [nodes 1])';
end
means = sums ./ max (counts, 1);
state = {counts, sums, means, zeros(1, g)};
many = @() levelsplitmany (sv, sp, targets, node, (1:g)', state);
% levelsplitmany's serial twin: itself on one thread, in another Octave.
cases(end + 1, :) = {sprintf("levelsplitmany %dx%d o=%d, %d nodes", m, g, o, nodes), many, [], g};
% The same-traffic loops (one thread, then the team), empty where the
% compute-only loop is all the row has.
traffic = {[], [], [], []};
traffic{2} = @(threaded) benchfloor (P, a, b, threaded, true);
traffic{4} = @(threaded) layerfloor (sv, sp, targets, node, o, 2, threaded);

for c = 1:rows (cases)
  w = cases{c, 1}; par = cases{c, 2}; serial = cases{c, 3}; items = cases{c, 4};
  r = zeros (3, 6);
  for rnd = 1:3
    if (isempty (serial))
      setenv ("OMP_NUM_THREADS", "1");
      one = median_ms (par, 5);
      if (isempty (asked))
        unsetenv ("OMP_NUM_THREADS");
      else
        setenv ("OMP_NUM_THREADS", asked);
      end
    else
      one = median_ms (serial, 5);
    end
    team = median_ms (par, 9);
    [~, ~, fone, fteam] = _machine_scaling ("", one, items);
    r(rnd, 1:4) = [one team fone fteam];
    if (! isempty (traffic{c}))
      r(rnd, 5:6) = [median_ms(@() traffic{c} (false), 5), median_ms(@() traffic{c} (true), 9)];
    end
  end
  r = median (r, 1);
  benchrow (sprintf ("%s, %s threads", w, threads), r(2), "its serial twin (1 thread)", r(1));
  benchrow (sprintf ("machine scaling beside %s: compute-only loop of the same time, %s threads", w, threads), ...
            r(4), "the same loop, 1 thread", r(3));
  printf ("%s: %.2fx its serial twin; the machine's own scaling of a loop of that time %.2fx; %.2f of it\n", ...
          w, r(1) / r(2), r(3) / r(4), (r(1) / r(2)) / (r(3) / r(4)));
  if (! isempty (traffic{c}))
    benchrow (sprintf ("machine scaling beside %s: loop of the same memory traffic, %s threads", w, threads), ...
              r(6), "the same loop, 1 thread", r(5));
    printf ("%s: the machine's own scaling of a loop of the same memory traffic %.2fx; %.2f of it\n", ...
            w, r(5) / r(6), (r(1) / r(2)) / (r(5) / r(6)));
  end
  fflush (stdout);
end

% A short call on a busy machine, the load made here.
a = randi (20000, 1, 2000); b = randi (20000, 1, 2000);
busy = 2 * nproc ();
[~, pids] = system (sprintf (["for i in $(seq %d); do timeout 120 sh -c 'while :; do :; done' " ...
                              "</dev/null >/dev/null 2>&1 & echo $!; done"], busy));
pause (0.5);
[~, load] = system ("cut -d' ' -f4 /proc/loadavg");
serial = median_ms (@() pairgap (P, a, b), 201);
threaded = median_ms (@() pairgappar (P, a, b), 201);
system (["kill " strjoin(strsplit (strtrim (pids)), " ") " 2>/dev/null"]);
benchrow (sprintf ("pairgappar 2000 pairs, %d busy processes here (running/all %s), %s threads", busy, strtrim (load), threads), ...
          threaded, "pairgap, same load", serial);
printf ("pairgappar on 2,000 pairs beside %d busy processes: %.2fx the time of pairgap (at most 3x wanted)\n", ...
        busy, threaded / serial);
