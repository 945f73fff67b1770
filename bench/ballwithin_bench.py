"""Cutoff pairs with a ball tree: ballgrow + ballwithin against the same job
done with the peers' radius searches on one thread. ballwithin lists every
pair of a test and a training point closer than the larger of their two
cutoffs in one call; a radius search takes one radius per query, so each
peer runs twice (a tree over the training points searched with the test
cutoffs, a tree over the test points searched with the training cutoffs)
and merges the two lists without repeats. Build, both searches and the
merge are timed together.

d = 16, n = 20,000 training and 2,000 test points from a Gaussian mixture,
leaf size 15. Cutoffs: each test point's is its squared distance to its 20th
nearest training point, each training point's its squared distance to its
14th nearest training neighbour, about 25 partners per test point in all.
Data and cutoffs are made here with a fixed seed and written to binary
files; ours runs inside octave-cli (the real host), before and after the
peers (median of both rounds); nanoflann runs as a small program compiled
from bench/withinpeer.cpp (build/bench/withinpeer). Every contender's pairs
are checked against ours before the timings are reported.
"""
import os
import subprocess
import sys
import tempfile

from _trees import BUILD, HERE, median_ms, mixture, row  # noqa: E402 (sets the threads first)

import numpy as np  # noqa: E402
from scipy.spatial import cKDTree  # noqa: E402
from sklearn.neighbors import BallTree  # noqa: E402

D, N, NT, LEAF, RUNS = 16, 20_000, 2_000, 15, 5
TEST_K, TRAIN_K = 20, 14


def keys(lists, n, by_test):
    """Pairs as i * n + p from one pass's lists (one list per query)."""
    lens = np.fromiter((len(l) for l in lists), dtype=np.int64, count=len(lists))
    q = np.repeat(np.arange(len(lists), dtype=np.int64), lens)
    hit = np.concatenate([np.asarray(l, dtype=np.int64) for l in lists]) if len(lists) else np.zeros(0, np.int64)
    return q * n + hit if by_test else hit * n + q


def sklearn_job(X, T, c, tc):
    a = BallTree(X, leaf_size=LEAF).query_radius(T, r=np.sqrt(tc))
    b = BallTree(T, leaf_size=LEAF).query_radius(X, r=np.sqrt(c))
    return np.unique(np.concatenate([keys(a, N, True), keys(b, N, False)]))


def scipy_job(X, T, c, tc):
    a = cKDTree(X, leafsize=LEAF).query_ball_point(T, r=np.sqrt(tc), workers=1)
    b = cKDTree(T, leafsize=LEAF).query_ball_point(X, r=np.sqrt(c), workers=1)
    return np.unique(np.concatenate([keys(a, N, True), keys(b, N, False)]))


def ours(folder):
    call = (f"addpath('{BUILD}/octave'); addpath('{HERE}'); "
            f"_ballwithin_ours('{folder}', {D}, {N}, {NT}, {LEAF}, {RUNS});")
    subprocess.run(["octave-cli", "--no-gui", "--norc", "--quiet", "--eval", call], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    raw = np.fromfile(os.path.join(folder, "ours.bin"))
    return raw[:3 * RUNS].reshape(RUNS, 3), raw[3 * RUNS:].astype(np.int64)


def nanoflann(folder):
    exe = os.path.join(BUILD, "bench", "withinpeer")
    if not os.path.exists(exe):
        return None, None
    subprocess.run([exe, folder, str(D), str(N), str(NT), str(RUNS), str(LEAF)], check=True)
    raw = np.fromfile(os.path.join(folder, "peer.bin"))
    return float(np.median(raw[:RUNS])), raw[RUNS:].astype(np.int64)


def explained(X, T, c, tc, want, got):
    """True when the two pair sets differ only in pairs whose squared
    distance equals its threshold to within rounding (a radius search may
    take the boundary in)."""
    diff = np.setxor1d(want, got)
    if diff.size == 0:
        return True
    i, p = diff // N, diff % N
    s = ((T[i] - X[p]) ** 2).sum(axis=1)
    e = np.maximum(c[p], tc[i])
    return bool(np.all(np.abs(s - e) <= 1e-9 * e))


def main():
    rng = np.random.default_rng(20261218)
    centres = rng.standard_normal((20, D)) * 4.0
    X = np.ascontiguousarray(mixture(rng, centres, N))
    T = np.ascontiguousarray(mixture(rng, centres, NT))
    tree = cKDTree(X)
    tc = tree.query(T, k=TEST_K, workers=1)[0][:, -1] ** 2
    c = tree.query(X, k=TRAIN_K + 1, workers=1)[0][:, -1] ** 2
    bad = False
    with tempfile.TemporaryDirectory() as tmp:
        X.tofile(os.path.join(tmp, "train.bin"))
        T.tofile(os.path.join(tmp, "test.bin"))
        c.tofile(os.path.join(tmp, "cut.bin"))
        tc.tofile(os.path.join(tmp, "testcut.bin"))
        before, mine = ours(tmp)
        print(f"d={D}: {mine.size} pairs, {mine.size / NT:.1f} per test point", flush=True)

        jobs = {"sklearn BallTree.query_radius x2 + union": lambda: sklearn_job(X, T, c, tc),
                "scipy cKDTree.query_ball_point x2 + union": lambda: scipy_job(X, T, c, tc)}
        peer_ms = {}
        for name, job in jobs.items():
            if not explained(X, T, c, tc, mine, job()):
                print(f"!! {name} disagrees with ours on the pairs", flush=True)
                bad = True
            peer_ms[name] = median_ms(job, RUNS)
        nf_ms, nf_pairs = nanoflann(tmp)
        if nf_ms is None:
            print("nanoflann peer not built (libnanoflann-dev missing): no row", flush=True)
        else:
            if not explained(X, T, c, tc, mine, nf_pairs):
                print("!! nanoflann disagrees with ours on the pairs", flush=True)
                bad = True
            peer_ms["nanoflann radiusSearch x2 + union (leaf 15)"] = nf_ms
        after, _ = ours(tmp)
    o = np.median(np.vstack([before, after]), axis=0)
    if not bad:
        print(f"d={D}: all contenders agree on the pairs", flush=True)
    print(f"ours: build {o[0]:.2f} ms, search {o[1]:.2f} ms", flush=True)
    w = f"within d={D} n={N} nt={NT} ~25 pairs leaf={LEAF} build+search (1 thread)"
    for name, ms in peer_ms.items():
        row(w, o[2], name, ms)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
