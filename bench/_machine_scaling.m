% [SPEEDUP, TEAM, ONE_MS, TEAM_MS] = _machine_scaling (BESIDE, MS, ITEMS):
% the speed-up that a loop of pure arithmetic (bench/teamfloor.cpp),
% independent iterations and no memory traffic, gets now from the threaded
% kernels' own team (gateway/team.h: OMP_NUM_THREADS threads, else one per
% processor, dealt out by progress), against one thread. Given MS and ITEMS,
% the loop has ITEMS iterations (those of the call it stands beside: its
% pairs, columns or test points; 1024 if not given) and takes about MS ms on
% one thread (that call's serial time), so that it pays for as many threads
% as that call, meets the same start-up costs and is cut as finely; else it
% takes about 12 ms. On this machine the processors differ in speed from
% minute to minute, so this is what any threaded benchmark run beside it can
% reach. Given BESIDE (the rows it stands next to), it prints its table row
% and a line.
function [speedup, team, one, par] = _machine_scaling (beside, ms, items)
  if (nargin < 3)
    items = 1024;
  end
  steps = round (2^24 / items);
  if (nargin > 1)
    probe = median_ms (@() teamfloor (items, false, steps), 5);
    steps = max (1, round (steps * ms / probe));
  end
  % One thread first: after a threaded call the team's threads spin for a
  % while, which would slow the one-thread loop that follows.
  one = median_ms (@() teamfloor (items, false, steps), 5);
  [~, team] = teamfloor (items, true, steps);
  par = median_ms (@() teamfloor (items, true, steps), 9);
  speedup = one / par;
  if (nargin > 0 && ! isempty (beside))
    benchrow (sprintf ("machine scaling beside %s: compute-only loop, %d threads", beside, team), par, ...
              "the same loop, 1 thread", one);
    printf ("machine scaling with %d threads: %.2fx\n", team, speedup);
    fflush (stdout);
  end
end
