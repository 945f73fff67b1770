"""k nearest neighbours with a ball tree: ballgrow + ballnear against
scikit-learn's BallTree and KDTree, scipy's cKDTree, nanoflann's k-d tree and
brute force, on one thread, build and query timed apart and together; then
ballgrowpar + ballnearpar against nanoflann's serial build and a query shared
among OpenMP threads, as many as our team has, on all cores.

n = 50,000 training points from a Gaussian mixture, k = 10, leaf size 15, at
d = 3 (10,000 test points), d = 16 (2,000) and d = 64 (500). The data are made
here with a fixed seed and written to a binary file; our plug-ins are timed
inside octave-cli (the real host) on that same file, our build including the
reordering of the training matrix into tree order; they are timed before
and after the peers, and the median of both rounds is reported. nanoflann
runs as a small program compiled from bench/knnpeer.cpp (build/bench/knnpeer)
as its users build it (g++ -O3 -march=native -fopenmp), one thread and then
all cores. Every contender's neighbour sets are checked
against ours before timing, and ballnearpar's against ballnear's.

The one-thread runs inherit OMP_NUM_THREADS=1 from _trees.py; the all-cores
runs (ours with ballgrowpar and ballnearpar, nanoflann's) get the caller's environment, so
their team has OMP_NUM_THREADS threads, else one per processor (ours runs on
the plug-in's own team, gateway/team.h; nanoflann's query on OpenMP threads). Beside the all-cores rows stands the machine's own scaling with
that team, measured in our all-cores sessions (bench/_machine_scaling.m) on
a loop sized to our one-thread time of the same case: what an independent
loop of that size gains on this machine at that moment.
"""
import os
import subprocess
import sys
import tempfile

from _trees import BUILD, HERE, TEAM_ENV, median_ms, mixture, row  # noqa: E402 (sets the threads first)

import numpy as np  # noqa: E402
from scipy.spatial import cKDTree  # noqa: E402
from sklearn.neighbors import BallTree, KDTree  # noqa: E402

N, K, LEAF, RUNS = 50_000, 10, 15, 5
CASES = [(3, 10_000), (16, 2_000), (64, 500)]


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


def ours(folder, d, nt, threaded=False):
    """One round in octave-cli on the data in `folder`: RUNS timings of each
    phase (build, query, both), the neighbours as data columns (nt x k) and,
    threaded (ballnearpar on all cores), the machine's scaling (speed-up,
    team, one-thread ms, team ms)."""
    call = (f"addpath('{BUILD}/octave'); addpath('{BUILD}/bench'); addpath('{HERE}'); "
            f"_balltree_ours('{folder}', {d}, {N}, {nt}, {K}, {LEAF}, {RUNS}, {int(threaded)});")
    subprocess.run(["octave-cli", "--no-gui", "--norc", "--quiet", "--eval", call], check=True,
                   stderr=subprocess.DEVNULL, env=TEAM_ENV if threaded else None)
    raw = np.fromfile(os.path.join(folder, "ours.bin"))
    idx = raw[3 * RUNS:3 * RUNS + nt * K].reshape(nt, K).astype(np.int64)
    return raw[:3 * RUNS].reshape(RUNS, 3), idx, raw[3 * RUNS + nt * K:]


def nanoflann(folder, d, nt):
    """nanoflann on one thread and on all cores: the team size, the median
    of each phase (build, query, both) in each mode, and the neighbours (the
    program fails unless both modes find the same); None where not built."""
    exe = os.path.join(BUILD, "bench", "knnpeer")
    if not os.path.exists(exe):
        return None
    subprocess.run([exe, folder, str(d), str(N), str(nt), str(K), str(RUNS), str(LEAF)], check=True, env=TEAM_ENV)
    raw = np.fromfile(os.path.join(folder, "peer.bin"))
    one = np.median(raw[1:1 + 3 * RUNS].reshape(RUNS, 3), axis=0)
    par = np.median(raw[1 + 3 * RUNS:1 + 6 * RUNS].reshape(RUNS, 3), axis=0)
    return int(raw[0]), one, par, raw[1 + 6 * RUNS:].reshape(nt, K).astype(np.int64)


NANOFLANN = "nanoflann KDTreeSingleIndexAdaptor (leaf 15, -O3 -march=native)"


def main():
    rng = np.random.default_rng(20261217)
    bad = False
    for d, nt in CASES:
        centres = rng.standard_normal((20, d)) * 4.0
        X = np.ascontiguousarray(mixture(rng, centres, N))
        T = np.ascontiguousarray(mixture(rng, centres, nt))
        peers = {
            "sklearn BallTree (leaf_size=15)": tree_contender(BallTree, X, T, leaf_size=LEAF),
            "sklearn KDTree (leaf_size=15)": tree_contender(KDTree, X, T, leaf_size=LEAF),
            "scipy cKDTree (leafsize=15, workers=1)": tree_contender(cKDTree, X, T, leafsize=LEAF),
        }
        with tempfile.TemporaryDirectory() as tmp:
            X.tofile(os.path.join(tmp, "train.bin"))  # n x d rows = d x n columns
            T.tofile(os.path.join(tmp, "test.bin"))
            # Ours is timed once before the peers and once after them, so
            # that a change in the machine's load during the run touches both.
            before, ours_idx, _ = ours(tmp, d, nt)
            before_par, par_idx, scale_before = ours(tmp, d, nt, threaded=True)
            if not np.array_equal(par_idx, ours_idx):
                print(f"!! d={d}: ballnearpar and ballnear disagree on the neighbours", flush=True)
                bad = True
            nf = nanoflann(tmp, d, nt)

            # Every contender's neighbour sets against ours; only exchanges
            # between equally distant points are tolerated.
            want = sorted_distances(X, T, ours_idx)
            mine = set(map(tuple, np.sort(ours_idx, axis=1)))
            found = {name: query(build()) for name, (build, query) in peers.items()}
            found["brute force"] = brute(X, T, K)
            if nf is None:
                print("nanoflann peer not built (libnanoflann-dev missing): no nanoflann rows", flush=True)
            else:
                found[NANOFLANN] = nf[3]
            agree = True
            for name, idx in found.items():
                if set(map(tuple, np.sort(idx, axis=1))) != mine and \
                        not np.allclose(sorted_distances(X, T, idx), want, rtol=1e-12, atol=0):
                    print(f"!! d={d}: {name} disagrees with ours on the neighbour sets", flush=True)
                    agree = False
            bad |= not agree
            if agree:
                print(f"d={d}: all contenders agree on the neighbour sets of {nt} test points", flush=True)

            peer_ms = {}
            for name, (build, query) in peers.items():
                tree = build()
                peer_ms[name] = (median_ms(build, RUNS), median_ms(lambda: query(tree), RUNS),
                                 median_ms(lambda: query(build()), RUNS))
            if nf is not None:
                peer_ms[NANOFLANN] = nf[1]
            brute_ms = median_ms(lambda: brute(X, T, K), 2)
            after, _, _ = ours(tmp, d, nt)
            after_par, _, scale_after = ours(tmp, d, nt, threaded=True)
        ours_ms = np.median(np.vstack([before, after]), axis=0)
        par_ms = np.median(np.vstack([before_par, after_par]), axis=0)

        w = f"knn d={d} n={N} nt={nt} k={K} leaf={LEAF} (1 thread)"
        for name, ms in peer_ms.items():
            for phase, o, p in zip(("build", "query", "build+query"), ours_ms, ms):
                row(f"{w} {phase}", o, name, p)
        row(f"{w} build+query", ours_ms[2], "brute force (X*T' + argpartition)", brute_ms)

        # All cores: ballgrowpar + ballnearpar against nanoflann's serial build
        # and threaded query, then the machine's scaling on the same team.
        team = int(scale_before[1])
        w = f"knn d={d} n={N} nt={nt} k={K} leaf={LEAF} ({team} threads)"
        if nf is not None:
            if nf[0] != team:
                print(f"!! d={d}: nanoflann ran {nf[0]} threads, ours {team}", flush=True)
                bad = True
            peer = f"nanoflann (-O3 -march=native) serial build + OpenMP query, {nf[0]} threads"
            row(f"{w} build (ballgrowpar)", par_ms[0], peer, nf[2][0])
            row(f"{w} query (ballnearpar)", par_ms[1], peer, nf[2][1])
            row(f"{w} build+query (ballgrowpar + ballnearpar)", par_ms[2], peer, nf[2][2])
        one, many = np.median([scale_before[2], scale_after[2]]), np.median([scale_before[3], scale_after[3]])
        row(f"machine scaling beside knn d={d}: compute-only loop, {team} threads", many,
            "the same loop, 1 thread", one)
        print(f"machine scaling with {team} threads: {one / many:.2f}x "
              f"(beside knn d={d}: {scale_before[0]:.2f}x before the peers, {scale_after[0]:.2f}x after)", flush=True)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
