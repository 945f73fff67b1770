"""spreadfull against numpy's V.T @ V with V = X[a] - X[b] (one BLAS thread)
at d = 100 with 100,000 pairs and at d = 10 with 1,000,000 pairs of random
columns of 10,000 points; spreadweighted against (V * w).T @ V. Ours is
called in this same process through the in-process host (bench/_mexhost.py).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _mexhost  # noqa: E402

_mexhost.peer_env(one_blas_thread=True)
import numpy as np  # noqa: E402

from _mexhost import BUILD, Host, blas_loaded, median_ms  # noqa: E402


def rows_for(d, n, m):
    rng = np.random.default_rng(d)
    x = rng.standard_normal((n, d))               # row p = point p
    a = rng.integers(0, n, m)
    b = rng.integers(0, n, m)
    w = rng.random(m)
    full, weighted = Host(BUILD, "spreadfull"), Host(BUILD, "spreadweighted")
    hx = full.array(x)
    ha, hb, hw = (full.array((v + 1.0 if v is not w else v)[:, None].astype(np.float64)) for v in (a, b, w))
    ours = full.caller([hx, ha, hb], [(d, d)])
    ours_w = weighted.caller([hx, ha, hb, hw], [(d, d)])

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


print("numpy %s, BLAS: %s" % (np.__version__, blas_loaded()))
rows_for(100, 10000, 100000)
rows_for(10, 10000, 1000000)
