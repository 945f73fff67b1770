"""marginloss against the same loss and gradient vectorised in numpy with a
scipy.sparse matrix for the gradient, on the data that marginloss_bench.m
writes to /tmp (10,000 clustered points in 50 dimensions, 3 targets and 30
impostor candidates per point; if the file is missing, that script is run
for it first).

Ours is called in this same process through the in-process host: the
plug-in build/host/marginloss.mexa64 and its host library, loaded with
ctypes, arrays made and read through the host's array functions.
"""
import os

# The environment pins OpenBLAS to one core type and an L2 size for the
# other benchmarks; numpy gets its own choice here, as a user's would.
for var in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
    os.environ.pop(var, None)

import ctypes
import statistics
import subprocess
import sys
import time

import numpy as np
import scipy
import scipy.sparse as sp

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("BENCH_BUILD", os.path.join(HERE, "..", "build"))
N, D = 10000, 50
DATA = "/tmp/marginloss_bench_%dx%d.bin" % (D, N)


def read_data():
    if not os.path.exists(DATA):
        # octave-cli 7.3 exits non-zero after any script: judge by the file.
        subprocess.run(["octave-cli", "--no-gui", "--norc", "--quiet", "--eval",
                        "data_only = true; run('%s/marginloss_bench.m');" % HERE],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not os.path.exists(DATA):
            sys.exit("could not make the data with marginloss_bench.m")
    with open(DATA, "rb") as f:
        n, d, kt, ki = np.fromfile(f, np.int32, 4)
        x = np.fromfile(f, np.float64, d * n).reshape(n, d)   # row p = point p
        t = np.fromfile(f, np.int16, kt * n).reshape(n, kt)
        i = np.fromfile(f, np.int16, ki * n).reshape(n, ki)
    return x, t, i


def margin_numpy(x, t, i):
    """Loss row and gradient (n x d, row p = point p), vectorised."""
    n, kt, ki = x.shape[0], t.shape[1], i.shape[1]
    t = t.astype(np.int64) - 1
    i = i.astype(np.int64) - 1
    p = np.arange(n)
    dt = ((x[:, None, :] - x[t]) ** 2).sum(axis=2)            # n x kt
    di = ((x[:, None, :] - x[i]) ** 2).sum(axis=2)            # n x ki
    h = 1.0 + dt[:, :, None] - di[:, None, :]                 # n x kt x ki
    a = h > 0
    loss = (dt.sum(axis=1) + np.where(a, h, 0.0).sum(axis=(1, 2))) / 2
    q, k, m = np.nonzero(a)
    ht, hl = t[q, k], i[q, m]
    pp, pt = np.repeat(p, kt), t.ravel()
    on, hon = np.ones(pp.size), np.ones(q.size)
    # A term c * (x_a - x_b) added to point e: c at (e, a), -c at (e, b).
    # pull: +(x_p - x_t) to p, -(x_p - x_t) to t;
    # hinge: -(x_t - x_l) to p, -(x_p - x_t) to t, +(x_p - x_l) to l.
    rows = np.concatenate([pp, pp, pt, pt, q, q, ht, ht, hl, hl])
    cols = np.concatenate([pp, pt, pp, pt, ht, hl, q, ht, q, hl])
    vals = np.concatenate([on, -on, -on, on, -hon, hon, -hon, hon, hon, -hon])
    m = sp.csr_matrix((vals, (rows, cols)), shape=(n, n))
    return loss, m @ x, q.size


class Host:
    """The in-process host's C array functions and the plug-in's entry."""

    def __init__(self, build):
        lib = ctypes.CDLL(os.path.join(build, "lib", "libmexhost.so"), mode=ctypes.RTLD_GLOBAL)
        self.plugin = ctypes.CDLL(os.path.join(build, "host", "marginloss.mexa64"))
        vp, sz = ctypes.c_void_p, ctypes.c_size_t
        for name, res, args in [("mxCreateDoubleMatrix", vp, [sz, sz, ctypes.c_int]),
                                ("mxCreateNumericMatrix", vp, [sz, sz, ctypes.c_int, ctypes.c_int]),
                                ("mxGetData", vp, [vp]), ("mxDestroyArray", None, [vp])]:
            f = getattr(lib, name)
            f.restype, f.argtypes = res, args
        self.lib = lib
        self.entry = self.plugin.mexFunction
        self.entry.argtypes = [ctypes.c_int, ctypes.POINTER(vp), ctypes.c_int, ctypes.POINTER(vp)]

    def array(self, a, cls):
        """A host array holding a (n x r numpy array = r x n host matrix)."""
        n, r = a.shape
        h = self.lib.mxCreateNumericMatrix(r, n, cls, 0)
        ctypes.memmove(self.lib.mxGetData(h), np.ascontiguousarray(a).ctypes.data, a.nbytes)
        return h

    def view(self, h, shape):
        return np.ctypeslib.as_array(ctypes.cast(self.lib.mxGetData(h), ctypes.POINTER(ctypes.c_double)),
                                     shape=shape)


MX_DOUBLE, MX_INT16 = 6, 10


def blas_loaded():
    """The BLAS libraries mapped into this process."""
    try:
        with open("/proc/self/maps") as f:
            libs = {l.split()[-1] for l in f if "blas" in os.path.basename(l.split()[-1]).lower()}
        libs = {p for p in libs if "cpython" not in p}
        return ", ".join(sorted(libs)) or "none"
    except OSError:
        return "unknown"


def main():
    x, t, i = read_data()
    n, d = x.shape
    kt, ki = t.shape[1], i.shape[1]
    host = Host(BUILD)
    args = (ctypes.c_void_p * 3)(host.array(x, MX_DOUBLE), host.array(t, MX_INT16), host.array(i, MX_INT16))
    out = (ctypes.c_void_p * 2)()

    def ours(keep=False):
        host.entry(2, out, 3, args)
        res = (host.view(out[0], (n,)).copy(), host.view(out[1], (n, d)).copy()) if keep else None
        for h in out:
            host.lib.mxDestroyArray(h)
        return res

    loss, grad = ours(keep=True)
    loss_np, grad_np, active = margin_numpy(x, t, i)
    lerr = np.max(np.abs(loss - loss_np) / np.maximum(np.abs(loss_np), 1))
    gerr = np.max(np.abs(grad - grad_np)) / np.max(np.abs(grad_np))
    print("marginloss vs numpy: %d hinges active, loss rel. diff %.2g, gradient diff %.2g of max"
          % (active, lerr, gerr))
    if not (lerr < 1e-12 and gerr < 1e-12):
        sys.exit("marginloss and the numpy form disagree")
    print("numpy %s, scipy %s, BLAS loaded: %s (the numpy form spends its time in gathers and"
          " sparse products, not in BLAS)" % (np.__version__, scipy.__version__, blas_loaded()))

    def ms(f):
        s = time.perf_counter()
        f()
        return (time.perf_counter() - s) * 1e3

    # Interleaved, so that both contenders see the same load on the machine.
    ours(), margin_numpy(x, t, i)
    ours_t, peer_t = [], []
    for _ in range(7):
        ours_t += [ms(ours) for _ in range(3)]
        peer_t.append(ms(lambda: margin_numpy(x, t, i)))
    ours_ms, peer_ms = statistics.median(ours_t), statistics.median(peer_t)
    print("ROW\tmarginloss %dx%d, %d targets, %d impostors\t%.4f\tnumpy + scipy.sparse\t%.4f"
          % (d, n, kt, ki, ours_ms, peer_ms), flush=True)


main()
