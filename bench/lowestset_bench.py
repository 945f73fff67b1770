"""lowestset against numpy on one thread: the k smallest of every column of a
5000 x 2000 matrix with their row numbers, k = 10, numpy's argpartition
followed by a sort of the k selected per column. Ours runs in this process
through the in-process host (bench/_inhost.py). The two are checked for
agreement before they are timed, then timed by turns."""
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
R, N, K = 5000, 2000, 10


def lowest_numpy(xt, k):
    """V, R as k x n (row numbers 1-based) from xt, whose row j is column j."""
    part = np.argpartition(xt, k - 1, axis=1)[:, :k]
    vals = np.take_along_axis(xt, part, axis=1)
    order = np.argsort(vals, axis=1, kind="stable")
    return np.take_along_axis(vals, order, axis=1).T, np.take_along_axis(part, order, axis=1).T + 1


def ms(f):
    s = time.perf_counter()
    f()
    return (time.perf_counter() - s) * 1e3


def main():
    xt = np.random.default_rng(4).standard_normal((N, R))  # row j = column j of X
    host = Plugin(BUILD, "lowestset")
    ours = host.caller(2, [host.matrix(xt), host.matrix([[K]])])
    v, r = (a.T for a in ours(keep=True))
    vn, rn = lowest_numpy(xt, K)
    same_rows = np.array_equal(xt[np.arange(N), (r - 1).astype(np.int64)].T, v.T)
    if not (np.array_equal(v, vn) and same_rows):
        sys.exit("lowestset and numpy disagree")
    print("lowestset vs numpy %s: same values, row numbers naming them" % np.__version__)

    ours_t, peer_t = [], []
    for _ in range(7):
        ours_t += [ms(ours) for _ in range(3)]
        peer_t.append(ms(lambda: lowest_numpy(xt, K)))
    o, p = statistics.median(ours_t), statistics.median(peer_t)
    print("ROW\tlowestset %dx%d, k=%d\t%.4f\tnumpy argpartition + sort of k\t%.4f" % (R, N, K, o, p), flush=True)
    print("lowestset: %.1fx numpy at one thread (target 5x)" % (p / o))


main()
