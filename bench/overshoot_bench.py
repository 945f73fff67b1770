"""overshoot and overshootalt against numpy on one thread:
  overshoot     X 50 x 2000, V 100 x 1000, I of 1000 row numbers
  overshootalt  X 50 x 2000, V 1000 x 2000, I of 100 row numbers
Peers: the sum of max(v - h, 0) vectorised over blocks of columns of X, and
a form that sorts each value column once and finds, for every threshold,
the sum of the values above it from suffix sums and searchsorted. The
sorting form wins by algorithm, not code, and rounds differently (it sums
the values above a threshold apart from the threshold); it is a peer only:
our sums keep their fixed order. Ours runs in this process through the
in-process host (bench/_inhost.py); everything is checked for agreement
first, then timed by turns."""
import os

for var in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
    os.environ.pop(var, None)
for var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS"):
    os.environ[var] = "1"

import statistics
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from _inhost import Plugin  # noqa: E402

BUILD = os.environ.get("BENCH_BUILD", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))


def blocked(xt, vt, rows, own_column, width=25):
    """S from max(v - h, 0), width columns of X at a time. xt: row i = column
    i of X; vt: row c = value column c; rows: 0-based."""
    n = xt.shape[0]
    s = np.empty(n)
    for a in range(0, n, width):
        h = xt[a:a + width][:, rows]                              # width x m thresholds
        if own_column:
            v = vt[a:a + width][:, None, :]                       # width x 1 x d
        else:
            v = vt[None, :, :]                                    # 1 x m x d
        s[a:a + width] = np.maximum(v - h[:, :, None], 0.0).sum(axis=(1, 2))
    return s


def sorting(xt, vt, rows, own_column):
    """S from each value column sorted once: for a threshold h, the values
    above h are a suffix, their sum a suffix sum, their count from
    searchsorted; the excess is that sum minus count * h."""
    d = vt.shape[1]
    vs = np.sort(vt, axis=1)
    suffix = np.zeros((vt.shape[0], d + 1))
    suffix[:, :d] = np.cumsum(vs[:, ::-1], axis=1)[:, ::-1]
    h = xt[:, rows]                                               # n x m thresholds
    if own_column:
        s = np.empty(xt.shape[0])
        for i in range(xt.shape[0]):
            p = np.searchsorted(vs[i], h[i], side="right")
            s[i] = (suffix[i, p] - (d - p) * h[i]).sum()
        return s
    s = np.zeros(xt.shape[0])
    for j in range(len(rows)):
        p = np.searchsorted(vs[j], h[:, j], side="right")
        s += suffix[j, p] - (d - p) * h[:, j]
    return s


def ms(f):
    s = time.perf_counter()
    f()
    return (time.perf_counter() - s) * 1e3


def bench(name, q, n, d, e, m, seed):
    rng = np.random.default_rng(seed)
    xt = rng.standard_normal((n, q))
    vt = rng.standard_normal((e, d))
    rows = rng.integers(0, q, m)
    own = name == "overshootalt"
    host = Plugin(BUILD, name)
    ours = host.caller(1, [host.matrix(xt), host.matrix(vt), host.matrix(rows + 1.0)])
    s = ours(keep=True)[0].ravel()
    sb, ss = blocked(xt, vt, rows, own), sorting(xt, vt, rows, own)
    eb = np.max(np.abs(s - sb) / np.maximum(np.abs(sb), 1))
    es = np.max(np.abs(s - ss) / np.maximum(np.abs(ss), 1))
    print("%s vs numpy: blocked rel. diff %.2g, sorting rel. diff %.2g" % (name, eb, es))
    if not (eb < 1e-12 and es < 1e-10):
        sys.exit("%s and numpy disagree" % name)
    ours_t, b_t, s_t = [], [], []
    for _ in range(3):
        ours_t += [ms(ours) for _ in range(5)]
        b_t.append(ms(lambda: blocked(xt, vt, rows, own)))
        s_t.append(ms(lambda: sorting(xt, vt, rows, own)))
    o, b, so = statistics.median(ours_t), statistics.median(b_t), statistics.median(s_t)
    w = "%s X %dx%d, V %dx%d, %d rows" % (name, q, n, d, e, m)
    print("ROW\t%s\t%.4f\tnumpy sum(max(v - h, 0)), blocked\t%.4f" % (w, o, b), flush=True)
    print("ROW\t%s\t%.4f\tnumpy sort + suffix sums + searchsorted\t%.4f" % (w, o, so), flush=True)
    print("%s: %.1fx the blocked numpy form (target 10x), %.1fx the sorting one (target 2x)" % (name, b / o, so / o))


bench("overshoot", 50, 2000, 100, 1000, 1000, 6)
bench("overshootalt", 50, 2000, 1000, 2000, 100, 7)
