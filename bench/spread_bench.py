"""spreadfull against numpy's V.T @ V with V = X[a] - X[b] (one BLAS thread)
at d = 100 with 100,000 pairs and at d = 10 with 1,000,000 pairs of random
columns of 10,000 points; spreadweighted against (V * w).T @ V. Ours is
called in this same process through the in-process host (bench/_inhost.py).
"""
import os

# One BLAS thread for the peer, whichever BLAS numpy finds; this machine's
# OpenBLAS settings dropped.
for var in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
    os.environ.pop(var, None)
for var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS", "BLIS_NUM_THREADS"):
    os.environ[var] = "1"

import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from _inhost import Plugin, median_ms  # noqa: E402

BUILD = os.environ.get("BENCH_BUILD", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))



def rows_for(d, n, m):
    rng = np.random.default_rng(d)
    x = rng.standard_normal((n, d))               # row p = point p
    a = rng.integers(0, n, m)
    b = rng.integers(0, n, m)
    w = rng.random(m)
    full, weighted = Plugin(BUILD, "spreadfull"), Plugin(BUILD, "spreadweighted")
    hx, ha, hb, hw = full.matrix(x), full.matrix(a + 1.0), full.matrix(b + 1.0), full.matrix(w)
    ours = full.caller(1, [hx, ha, hb])
    ours_w = weighted.caller(1, [hx, ha, hb, hw])

    def peer():
        v = x[a] - x[b]
        return v.T @ v

    def peer_w():
        v = x[a] - x[b]
        return (v * w[:, None]).T @ v

    for f, g, name in ((ours, peer, "spreadfull"), (ours_w, peer_w, "spreadweighted")):
        s, t = f(keep=True)[0], g()
        err = np.max(np.abs(s - t)) / np.max(np.abs(t))
        print("%s %dx%d, %.0e pairs vs numpy: max diff %.2g of max" % (name, d, n, m, err))
        if not err < 1e-12:
            sys.exit("%s and numpy disagree" % name)
    w_ = "%dx%d, %.0e pairs" % (d, n, m)
    print("ROW\tspreadfull %s\t%.4f\tnumpy V.T @ V, V = X[a] - X[b] (1 thread)\t%.4f"
          % (w_, median_ms(ours, 9), median_ms(peer, 3)), flush=True)
    print("ROW\tspreadweighted %s\t%.4f\tnumpy (V * w).T @ V (1 thread)\t%.4f"
          % (w_, median_ms(ours_w, 9), median_ms(peer_w, 3)), flush=True)


print("numpy %s, BLAS: %s" % (np.__version__, ", ".join(sorted(
    {l.split()[-1] for l in open("/proc/self/maps") if "blas" in l.split()[-1].lower()}))))
rows_for(100, 10000, 100000)
rows_for(10, 10000, 1000000)
