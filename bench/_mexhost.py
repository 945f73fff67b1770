"""Calls a plug-in of build/host through the in-process host from Python:
the host library and the plug-in loaded with ctypes, arrays made and read
through the host's array functions. Shared by the numpy benchmarks, which
call peer_env() before they import numpy."""
import ctypes
import os

MX_DOUBLE, MX_INT16 = 6, 10
BUILD = os.environ.get("BENCH_BUILD", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))


def peer_env(one_blas_thread):
    """The environment numpy's BLAS starts in: this machine's OpenBLAS
    settings dropped, and one thread when the peer is to run on one."""
    for var in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
        os.environ.pop(var, None)
    if one_blas_thread:
        for var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS", "BLIS_NUM_THREADS"):
            os.environ[var] = "1"


class Host:
    """The in-process host's C array functions and one plug-in's entry."""

    def __init__(self, build, plugin):
        lib = ctypes.CDLL(os.path.join(build, "lib", "libmexhost.so"), mode=ctypes.RTLD_GLOBAL)
        self.plugin = ctypes.CDLL(os.path.join(build, "host", plugin + ".mexa64"))
        vp, sz = ctypes.c_void_p, ctypes.c_size_t
        for name, res, args in [("mxCreateDoubleMatrix", vp, [sz, sz, ctypes.c_int]),
                                ("mxCreateNumericMatrix", vp, [sz, sz, ctypes.c_int, ctypes.c_int]),
                                ("mxGetData", vp, [vp]), ("mxDestroyArray", None, [vp])]:
            f = getattr(lib, name)
            f.restype, f.argtypes = res, args
        self.lib = lib
        self.entry = self.plugin.mexFunction
        self.entry.argtypes = [ctypes.c_int, ctypes.POINTER(vp), ctypes.c_int, ctypes.POINTER(vp)]

    def array(self, a, cls=MX_DOUBLE):
        """A host array holding a (n x r numpy array = r x n host matrix)."""
        import numpy as np
        n, r = a.shape
        h = self.lib.mxCreateNumericMatrix(r, n, cls, 0)
        ctypes.memmove(self.lib.mxGetData(h), np.ascontiguousarray(a).ctypes.data, a.nbytes)
        return h

    def view(self, h, shape):
        import numpy as np
        return np.ctypeslib.as_array(ctypes.cast(self.lib.mxGetData(h), ctypes.POINTER(ctypes.c_double)),
                                     shape=shape)

    def caller(self, args, nout):
        """f(keep) calls the plug-in on the host arrays `args`; with keep, it
        returns copies of the results (as (shape) pairs given in nout)."""
        argv = (ctypes.c_void_p * len(args))(*args)
        out = (ctypes.c_void_p * max(len(nout), 1))()

        def f(keep=False):
            self.entry(len(nout), out, len(args), argv)
            res = [self.view(out[k], s).copy() for k, s in enumerate(nout)] if keep else None
            for k in range(len(nout)):
                self.lib.mxDestroyArray(out[k])
            return res
        return f


def blas_loaded():
    """The BLAS libraries mapped into this process."""
    try:
        with open("/proc/self/maps") as f:
            libs = {l.split()[-1] for l in f if "blas" in os.path.basename(l.split()[-1]).lower()}
        libs = {p for p in libs if "cpython" not in p}
        return ", ".join(sorted(libs)) or "none"
    except OSError:
        return "unknown"


def median_ms(f, runs):
    """Median wall time of f() over `runs` calls after one warm-up, in ms."""
    import statistics
    import time
    f()
    t = []
    for _ in range(runs):
        s = time.perf_counter()
        f()
        t.append((time.perf_counter() - s) * 1e3)
    return statistics.median(t)
