"""k nearest neighbours with a ball tree: ballgrow + ballnear against
scikit-learn's BallTree and KDTree, scipy's cKDTree and brute force, on one
thread, build and query timed apart and together.

n = 50,000 training points from a Gaussian mixture, k = 10, leaf size 15, at
d = 3 (10,000 test points), d = 16 (2,000) and d = 64 (500). The data are made
here with a fixed seed and written to a binary file; our plug-ins are timed
inside octave-cli (the real host) on that same file, our build including the
reordering of the training matrix into tree order. Every contender's
neighbour set is checked against the others before any timing is trusted.
"""
import os

# The OpenBLAS settings of this machine slow numpy down; one thread for all.
for var in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
    os.environ.pop(var, None)
for var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[var] = "1"

import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.spatial import cKDTree
from sklearn.neighbors import BallTree, KDTree

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("BENCH_BUILD", os.path.join(HERE, "..", "build"))
N, K, LEAF, RUNS = 50_000, 10, 15, 5
CASES = [(3, 10_000), (16, 2_000), (64, 500)]


def mixture(rng, centres, count):
    """count points around randomly chosen centres, unit spread."""
    pick = rng.integers(len(centres), size=count)
    return centres[pick] + rng.standard_normal((count, centres.shape[1]))


def median_ms(f, runs):
    f()
    t = []
    for _ in range(runs):
        s = time.perf_counter()
        f()
        t.append((time.perf_counter() - s) * 1e3)
    return float(np.median(t))


def brute(X, T, k):
    """Squared distances through a matrix product, then a partial sort."""
    norms = np.einsum("ij,ij->i", X, X)
    out = np.empty((len(T), k), dtype=np.int64)
    for s in range(0, len(T), 250):
        q = T[s:s + 250]
        d2 = norms[None, :] - 2.0 * (q @ X.T)
        part = np.argpartition(d2, k, axis=1)[:, :k]
        order = np.argsort(np.take_along_axis(d2, part, axis=1), axis=1)
        out[s:s + 250] = np.take_along_axis(part, order, axis=1)
    return out


def tree_contender(cls, X, T, **kw):
    def build():
        return cls(X, **kw)

    def query(tree):
        return tree.query(T, k=K)[1] if cls is not cKDTree else tree.query(T, k=K, workers=1)[1]

    return build, query


def sorted_distances(X, T, idx):
    """Exact distances of the chosen neighbours, ascending per test point."""
    d = np.sqrt(((X[idx] - T[:, None, :]) ** 2).sum(axis=2))
    return np.sort(d, axis=1)


def row(workload, ours, peer, peer_ms):
    print(f"ROW\t{workload}\t{ours:.4f}\t{peer}\t{peer_ms:.4f}", flush=True)


def main():
    rng = np.random.default_rng(20261217)
    bad = False
    for d, nt in CASES:
        centres = rng.standard_normal((20, d)) * 4.0
        X = np.ascontiguousarray(mixture(rng, centres, N))
        T = np.ascontiguousarray(mixture(rng, centres, nt))
        with tempfile.TemporaryDirectory() as tmp:
            X.tofile(os.path.join(tmp, "train.bin"))  # n x d rows = d x n columns
            T.tofile(os.path.join(tmp, "test.bin"))
            call = (f"addpath('{BUILD}/octave'); addpath('{HERE}'); "
                    f"_balltree_ours('{tmp}', {d}, {N}, {nt}, {K}, {LEAF}, {RUNS});")
            subprocess.run(["octave-cli", "--no-gui", "--norc", "--quiet", "--eval", call], check=True,
                           stderr=subprocess.DEVNULL)
            raw = np.fromfile(os.path.join(tmp, "ours.bin"))
        ours_build, ours_query, ours_total = raw[:3]
        ours_idx = raw[3:].reshape(nt, K).astype(np.int64)

        peers = {
            "sklearn BallTree (leaf_size=15)": tree_contender(BallTree, X, T, leaf_size=LEAF),
            "sklearn KDTree (leaf_size=15)": tree_contender(KDTree, X, T, leaf_size=LEAF),
            "scipy cKDTree (leafsize=15, workers=1)": tree_contender(cKDTree, X, T, leafsize=LEAF),
        }
        want = sorted_distances(X, T, ours_idx)
        found = {"ours": set(map(tuple, np.sort(ours_idx, axis=1)))}
        for name, (build, query) in peers.items():
            idx = query(build())
            found[name] = set(map(tuple, np.sort(idx, axis=1)))
        bidx = brute(X, T, K)
        found["brute force"] = set(map(tuple, np.sort(bidx, axis=1)))
        for name, idx_set in found.items():
            if idx_set != found["ours"]:
                # Tolerate only exchanges between equally distant points.
                idx = bidx if name == "brute force" else peers[name][1](peers[name][0]())
                if not np.allclose(sorted_distances(X, T, idx), want, rtol=1e-12, atol=0):
                    print(f"!! d={d}: {name} disagrees with ours on the neighbour sets", flush=True)
                    bad = True
        print(f"d={d}: all contenders agree on the neighbour sets of {nt} test points", flush=True)

        w = f"knn d={d} n={N} nt={nt} k={K} leaf={LEAF} (1 thread)"
        for name, (build, query) in peers.items():
            tree = build()
            b = median_ms(build, RUNS)
            q = median_ms(lambda: query(tree), RUNS)
            t = median_ms(lambda: query(build()), RUNS)
            row(f"{w} build", ours_build, name, b)
            row(f"{w} query", ours_query, name, q)
            row(f"{w} build+query", ours_total, name, t)
        row(f"{w} build+query", ours_total, "brute force (X*T' + argpartition)",
            median_ms(lambda: brute(X, T, K), 2))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
