"""The list utilities against numpy on one thread, ours through the in-process
host in this process (bench/_inhost.py), checked for agreement before they
are timed, then timed by turns:
  bothonly on two ascending vectors of 5e6 doubles, about half of each in
  the other, without duplicates (setdiff1d computes set differences, ours
  multiset ones: on duplicate-free data they agree);
  bothonlyidx with p = 1e7 (Q > P at about half the positions) and S of
  2.5e6 ascending positions;
  count on a sorted 1 x 1e7 row with runs of 1 to 20.
Peers: what a user writes (setdiff1d, which sorts; unique with counts), and
forms that do our exact job on sorted data (searchsorted for the multiset
differences, diff/flatnonzero for the runs)."""
import os

for var in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
    os.environ.pop(var, None)

import statistics
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from _inhost import Plugin  # noqa: E402

BUILD = os.environ.get("BENCH_BUILD", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))


def ms(f):
    s = time.perf_counter()
    f()
    return (time.perf_counter() - s) * 1e3


def timed(ours, peers, rounds=5):
    """Median ms of ours and of every peer, timed by turns."""
    t = [[] for _ in range(1 + len(peers))]
    for _ in range(rounds):
        for k, f in enumerate([ours] + [p for _, p in peers]):
            t[k].append(ms(f))
    return [statistics.median(x) for x in t]


def multiset_only(a, b):
    """The elements of ascending a not matched one for one in ascending b: the
    r-th copy of a value is kept when b holds at most r copies of it."""
    rank = np.arange(a.size) - np.searchsorted(a, a, "left")
    held = np.searchsorted(b, a, "right") - np.searchsorted(b, a, "left")
    return a[rank >= held]


def lists(rng):
    """Two ascending duplicate-free lists of about 5e6 each, half of each in the other."""
    u = np.cumsum(rng.uniform(0.5, 1.5, 7_500_000))
    side = rng.integers(0, 3, u.size)  # 0: A only, 1: B only, 2: both
    return u[side != 1], u[side != 0]


def row(name, w, ours, peer, p):
    print("ROW\t%s %s\t%.4f\t%s\t%.4f" % (name, w, ours, peer, p), flush=True)


def bench_bothonly(rng):
    a, b = lists(rng)
    host = Plugin(BUILD, "bothonly")
    ours = host.caller(2, [host.matrix(a), host.matrix(b)])
    u, w = (r.ravel() for r in ours(keep=True))
    if not (np.array_equal(u, np.setdiff1d(a, b)) and np.array_equal(w, np.setdiff1d(b, a))
            and np.array_equal(u, multiset_only(a, b)) and np.array_equal(w, multiset_only(b, a))):
        sys.exit("bothonly and numpy disagree")
    peers = [("numpy setdiff1d both ways", lambda: (np.setdiff1d(a, b), np.setdiff1d(b, a))),
             ("numpy searchsorted multiset, both ways", lambda: (multiset_only(a, b), multiset_only(b, a)))]
    t = timed(ours, peers)
    w = "%d+%d ascending, %d common" % (a.size, b.size, a.size - u.size)
    for (name, _), p in zip(peers, t[1:]):
        row("bothonly", w, t[0], name, p)
    return t[0] / t[2]


def bench_bothonlyidx(rng):
    p = rng.standard_normal(10_000_000)
    q = rng.standard_normal(p.size)
    s = np.sort(rng.choice(p.size, 2_500_000, replace=False) + 1.0)
    host = Plugin(BUILD, "bothonlyidx")
    ours = host.caller(3, [host.matrix(p), host.matrix(q), host.matrix(s)])
    n, g, t = (r.ravel() for r in ours(keep=True))

    def positions():
        return np.flatnonzero(q > p) + 1.0

    def user():
        tt = positions()
        return np.setdiff1d(tt, s), np.setdiff1d(s, tt), tt

    def exact():
        tt = positions()
        return multiset_only(tt, s), multiset_only(s, tt), tt

    for f in (user, exact):
        nn, gg, tt = f()
        if not (np.array_equal(n, nn) and np.array_equal(g, gg) and np.array_equal(t, tt)):
            sys.exit("bothonlyidx and numpy disagree")
    peers = [("numpy flatnonzero + setdiff1d", user), ("numpy flatnonzero + searchsorted", exact)]
    tm = timed(ours, peers)
    w = "p=%d, |S|=%d, |T|=%d" % (p.size, s.size, t.size)
    for (name, _), pt in zip(peers, tm[1:]):
        row("bothonlyidx", w, tm[0], name, pt)
    return tm[0] / tm[2]


def bench_count(rng):
    runs = rng.integers(1, 21, 1_000_000)
    x = np.repeat(np.cumsum(rng.uniform(0.5, 1.5, runs.size)), runs)[:10_000_000]
    if x.size < 10_000_000:
        x = np.concatenate([x, np.full(10_000_000 - x.size, x[-1] + 1)])
    host = Plugin(BUILD, "count")
    ours = host.caller(2, [host.matrix(x[:, None])])  # n x 1 here: the 1 x n host row
    u, k = (r.ravel() for r in ours(keep=True))

    def unique():
        return np.unique(x, return_counts=True)

    def neighbours():
        starts = np.concatenate(([0], np.flatnonzero(x[1:] != x[:-1]) + 1))
        return x[starts], np.diff(np.append(starts, x.size))

    for f in (unique, neighbours):
        uu, kk = f()
        if not (np.array_equal(u, uu) and np.array_equal(k, kk)):
            sys.exit("count and numpy disagree")
    peers = [("numpy unique(return_counts=True)", unique), ("numpy diff/flatnonzero neighbours", neighbours)]
    t = timed(ours, peers)
    for (name, _), p in zip(peers, t[1:]):
        row("count", "1x%d sorted, %d runs of 1-20" % (x.size, u.size), t[0], name, p)
    return t[0] / min(t[1:])


def main():
    rng = np.random.default_rng(7)
    print("set and run utilities vs numpy %s: same results checked first" % np.__version__)
    r1, r2, r3 = bench_bothonly(rng), bench_bothonlyidx(rng), bench_count(rng)
    print("bothonly %.1fx, bothonlyidx %.1fx the exact numpy form (target 10x); count %.1fx the fastest numpy "
          "form (target 3x)" % (1 / r1, 1 / r2, 1 / r3))


main()
