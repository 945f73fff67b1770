"""weightedpairsum on 1000 x 1000 columns in 20 dimensions against the same
loss in numpy through the matrix-product expansion |a|^2 + |b|^2 - 2 a.b
(one BLAS thread; it rounds differently, so agreement is to 1e-10). Ours is
called in this same process through the in-process host."""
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


d, na, nb = 20, 1000, 1000
rng = np.random.default_rng(5)
a = rng.standard_normal((na, d))          # row i = column i of A
b = rng.standard_normal((nb, d))
w = rng.random((na, nb))                  # row i = column i of the nb x na W
v = rng.random(na)
s = 0.5

host = Plugin(BUILD, "weightedpairsum")
ours = host.caller(1, [host.matrix(a), host.matrix(b), host.matrix(w), host.matrix([[s]]), host.matrix(v)])


def peer():
    dist = (a * a).sum(1)[:, None] + (b * b).sum(1)[None, :] - 2.0 * (a @ b.T)   # dist[i, j]
    return s * float((w * dist * v[:, None]).sum())


got, want = ours(keep=True)[0][0, 0], peer()
err = abs(got - want) / abs(got)
print("weightedpairsum vs numpy expansion: rel. diff %.2g" % err)
if not err < 1e-10:
    sys.exit("weightedpairsum and numpy disagree")
print("ROW\tweightedpairsum %dx%d vs %dx%d columns\t%.4f\tnumpy expansion, A.T @ B (1 thread)\t%.4f"
      % (d, na, d, nb, median_ms(ours, 9), median_ms(peer, 5)), flush=True)
