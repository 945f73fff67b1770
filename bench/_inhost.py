"""Calls a plug-in of the in-process host from Python, in this process: the
plug-in build/host/<name>.mexa64 and the host library, loaded with ctypes;
arrays made and read through the host's own array functions. Used by the
benchmarks that time ours beside numpy on the same data."""
import ctypes
import os
import time

import numpy as np

VP, SZ = ctypes.c_void_p, ctypes.c_size_t


class Plugin:
    def __init__(self, build, name):
        lib = ctypes.CDLL(os.path.join(build, "lib", "libmexhost.so"), mode=ctypes.RTLD_GLOBAL)
        for fn, res, args in [("mxCreateDoubleMatrix", VP, [SZ, SZ, ctypes.c_int]), ("mxGetPr", VP, [VP]),
                              ("mxGetM", SZ, [VP]), ("mxGetN", SZ, [VP]), ("mxDestroyArray", None, [VP])]:
            f = getattr(lib, fn)
            f.restype, f.argtypes = res, args
        self.lib = lib
        self.entry = ctypes.CDLL(os.path.join(build, "host", name + ".mexa64")).mexFunction
        self.entry.argtypes = [ctypes.c_int, ctypes.POINTER(VP), ctypes.c_int, ctypes.POINTER(VP)]
        self.entry.restype = None

    def matrix(self, a):
        """A host double matrix holding a: an n x r numpy array is the
        r x n host matrix whose column j is a[j] (a 1-D array of length L is an L x 1 column)."""
        a = np.atleast_2d(np.asarray(a, dtype=np.float64))
        n, r = a.shape
        h = self.lib.mxCreateDoubleMatrix(r, n, 0)
        if a.size:
            ctypes.memmove(self.lib.mxGetPr(h), np.ascontiguousarray(a).ctypes.data, a.nbytes)
        return h

    def read(self, h):
        """A host double matrix back as an n x r numpy array (row j = column j)."""
        r, n = self.lib.mxGetM(h), self.lib.mxGetN(h)
        if r * n == 0:
            return np.zeros((n, r))
        p = ctypes.cast(self.lib.mxGetPr(h), ctypes.POINTER(ctypes.c_double))
        return np.ctypeslib.as_array(p, shape=(n, r)).copy()

    def caller(self, nlhs, args):
        """f(keep) calls the plug-in on the host arrays args; with keep true
        it returns the results as numpy arrays, else nothing. Every result
        is released after the call."""
        argv = (VP * len(args))(*args)
        out = (VP * max(nlhs, 1))()

        def call(keep=False):
            self.entry(nlhs, out, len(args), argv)
            res = [self.read(h) for h in out] if keep else None
            for h in out:
                self.lib.mxDestroyArray(h)
            return res

        return call


def median_ms(f, runs):
    """Median wall time of f() over runs calls after one warm-up, in ms."""
    f()
    t = []
    for _ in range(runs):
        s = time.perf_counter()
        f()
        t.append((time.perf_counter() - s) * 1e3)
    return float(np.median(t))
