% [SPEEDUP, TEAM, ONE_MS, TEAM_MS] = _machine_scaling (BESIDE): the speed-up
% that a loop of pure arithmetic (bench/teamfloor.cpp) gets now from the
% threaded kernels' own team (gateway/team.h: OMP_NUM_THREADS threads, else
% one per processor) in static blocks, against one thread. On this machine the
% processors differ in speed from minute to minute, so this is what a static
% split of any threaded benchmark run beside it can reach. Given BESIDE (the
% rows it stands next to), it prints its table row and a line.
function [speedup, team, one, par] = _machine_scaling (beside)
  items = 1024;
  % One thread first: after a threaded call the team's threads spin for a
  % while, which would slow the one-thread loop that follows.
  one = median_ms (@() teamfloor (items, false), 5);
  [~, team] = teamfloor (items, true);
  par = median_ms (@() teamfloor (items, true), 9);
  speedup = one / par;
  if (nargin > 0)
    benchrow (sprintf ("machine scaling beside %s: compute-only loop, %d threads", beside, team), par, ...
              "the same loop, 1 thread", one);
    printf ("machine scaling with %d threads: %.2fx\n", team, speedup);
    fflush (stdout);
  end
end
