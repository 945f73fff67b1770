"""What an Octave user waits for: whole calls of the plug-ins whose results
run to megabytes, in Octave, beside the kernel alone, Octave's own vectorised
form, numpy, and the floors of reading the inputs (and writing the results)
once; every row three times: in the default environment, with the allocator
setting GLIBC_TUNABLES=glibc.malloc.hugetlb=1 (glibc asks for huge pages for
its own heap), and with its threshold form (every block from the heap, which
keeps what is freed: THRESHOLDS), every peer in the same environment as the
row it is compared with. In each, the peak resident memory of one call of
each in a fresh Octave process, from the process's own figures
(/proc/self/status).

The data are made here (numpy, fixed seed) and written to a folder that both
sides read; Octave writes its results there too, and numpy checks them
against its own before anything is timed.

  count          sorted 1 x 1e7 row, about 1e6 runs of 1 to 20
  bothonly       two ascending lists of about 5e6, half of each in the other
  bothonlyidx    p = 1e7, S of 2.5e6 ascending positions
  bothonlyidxalt p = 1e7, two such pairs
  pairgap        2e6 random pairs of a 50 x 20000 matrix

Usage: wholecall_bench.py [build folder]   (bench/run passes BENCH_BUILD)
       wholecall_bench.py --numpy FOLDER   (the numpy side, run by the first form)"""
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from _inhost import median_ms  # noqa: E402

THRESHOLDS = "glibc.malloc.mmap_threshold=4294967296:glibc.malloc.trim_threshold=4294967296"
SETTINGS = [("default", None), ("hugetlb=1", "glibc.malloc.hugetlb=1"), ("thresholds", THRESHOLDS)]


def write(folder, name, a):
    np.asarray(a, dtype=np.float64).tofile(os.path.join(folder, name))


def read(folder, name):
    return np.fromfile(os.path.join(folder, name), dtype=np.float64)


def make_data(folder):
    rng = np.random.default_rng(19)
    u = np.cumsum(rng.uniform(0.5, 1.5, 7_500_000))
    side = rng.integers(0, 3, u.size)  # 0: A only, 1: B only, 2: both
    write(folder, "A", u[side != 1])
    write(folder, "B", u[side != 0])
    p = 10_000_000
    write(folder, "P", rng.standard_normal(p))
    write(folder, "Q1", rng.standard_normal(p))
    write(folder, "Q2", rng.standard_normal(p))
    write(folder, "S1", np.sort(rng.choice(p, 2_500_000, replace=False) + 1.0))
    write(folder, "S2", np.sort(rng.choice(p, 2_500_000, replace=False) + 1.0))
    runs = rng.integers(1, 21, 1_000_000)
    x = np.repeat(np.cumsum(rng.uniform(0.5, 1.5, runs.size)), runs)[:10_000_000]
    x = np.concatenate([x, np.full(10_000_000 - x.size, x[-1] + 1)])
    write(folder, "x", x)
    write(folder, "X", rng.standard_normal((20_000, 50)))  # 50 x 20000, column-major
    write(folder, "a", rng.integers(1, 20_001, 2_000_000))
    write(folder, "b", rng.integers(1, 20_001, 2_000_000))


# ---- the numpy side ---------------------------------------------------------------


def multiset_only(a, b):
    """The elements of ascending a not matched one for one in ascending b."""
    rank = np.arange(a.size) - np.searchsorted(a, a, "left")
    held = np.searchsorted(b, a, "right") - np.searchsorted(b, a, "left")
    return a[rank >= held]


def numpy_side(folder):
    for var in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
        os.environ.pop(var, None)
    d = {k: read(folder, k) for k in ("A", "B", "P", "Q1", "Q2", "S1", "S2", "x", "a", "b")}
    X = read(folder, "X").reshape(20_000, 50)  # row j: column j of the Octave matrix
    A, B, P, x = d["A"], d["B"], d["P"], d["x"]
    ai, bi = d["a"].astype(np.intp) - 1, d["b"].astype(np.intp) - 1

    def count():
        starts = np.concatenate(([0], np.flatnonzero(x[1:] != x[:-1]) + 1))
        return x[starts], np.diff(np.append(starts, x.size)).astype(np.float64)

    def idx(q, s):
        t = np.flatnonzero(q > P) + 1.0
        return multiset_only(t, s), multiset_only(s, t), t

    forms = {
        "count": count,
        "bothonly": lambda: (multiset_only(A, B), multiset_only(B, A)),
        "bothonlyidx": lambda: idx(d["Q1"], d["S1"]),
        "bothonlyidxalt": lambda: idx(d["Q1"], d["S1"]) + idx(d["Q2"], d["S2"]),
        "pairgap": lambda: ((X[ai] - X[bi]) ** 2).sum(axis=1),
    }
    names = {"count": ["U", "K"], "bothonly": ["U", "W"], "bothonlyidx": ["N", "G", "T"],
             "bothonlyidxalt": ["N1", "G1", "T1", "N2", "G2", "T2"], "pairgap": ["D"]}
    for k, f in forms.items():
        got = f()
        got = got if isinstance(got, tuple) else (got,)
        for name, want in zip(names[k], got):
            ours = read(folder, "%s_%s" % (k, name))
            same = np.allclose(ours, want, rtol=1e-10, atol=1e-9) if k == "pairgap" else np.array_equal(ours, want)
            if not same:
                sys.exit("%s: result %s differs from numpy's" % (k, name))
    print("numpy %s agrees with every result" % np.__version__, file=sys.stderr)
    for k, f in forms.items():
        print("T\tnumpy_%s\t%.4f" % (k, median_ms(f, 3 if k == "pairgap" else 5)), flush=True)


# ---- the driver ---------------------------------------------------------------------


def timings(lines):
    t = {}
    for line in lines.splitlines():
        w = line.split("\t")
        if w[0] == "T":
            t[w[1]] = float(w[2])
        elif w[0] == "R":
            t["rss_" + w[1]] = [float(v) for v in w[2:]]
    return t


def run(cmd, env):
    p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, text=True)
    if p.returncode != 0:
        sys.exit("failed: %s" % " ".join(cmd[:2]))
    return p.stdout


def octave(build, script, env, *args):
    ev = "addpath('%s/octave'); addpath('%s/bench'); addpath('%s'); %s(%s);" % (
        build, build, HERE, script, ", ".join("'%s'" % a for a in args))
    return run(["octave-cli", "--no-gui", "--norc", "--quiet", "--eval", ev], env)


def rows(t):
    """Per plug-in: its workload and its peers, each with the key of its time."""
    return [
        ("count", "1x1e7 sorted, %d runs" % t["count_runs"],
         [("kernel alone", "count_kernel"), ("octave neighbour compare", "count_octave"),
          ("numpy neighbour compare", "numpy_count"), ("floor: read X, write results once", "count_floor_rw")]),
        ("bothonly", "%d+%d ascending" % (t["bothonly_a"], t["bothonly_b"]),
         [("kernel alone", "bothonly_kernel"), ("octave setdiff both ways", "bothonly_octave"),
          ("numpy searchsorted multiset, both ways", "numpy_bothonly"),
          ("floor: read A, B, write results once", "bothonly_floor_rw")]),
        ("bothonlyidx", "p=1e7, |S|=2.5e6",
         [("kernel alone", "bothonlyidx_kernel"), ("octave find + setdiff both ways", "bothonlyidx_octave"),
          ("numpy flatnonzero + searchsorted", "numpy_bothonlyidx"),
          ("floor: read P, Q, S, write results once", "bothonlyidx_floor_rw")]),
        ("bothonlyidxalt", "p=1e7, two pairs",
         [("octave find + setdiff, both pairs", "bothonlyidxalt_octave"),
          ("numpy flatnonzero + searchsorted, both pairs", "numpy_bothonlyidxalt")]),
        ("pairgap", "50x20000, 2e6 pairs",
         [("kernel alone", "pairgap_kernel"), ("octave sum((X(:,a)-X(:,b)).^2,1)", "pairgap_octave"),
          ("numpy ((X[a]-X[b])**2).sum(1)", "numpy_pairgap"),
          ("floor: the columns read at L3 bandwidth", "pairgap_l3"),
          ("floor: the columns read in pair order", "pairgap_random")]),
    ]


def row(w, ours, peer, p):
    print("ROW\t%s\t%.4f\t%s\t%.4f" % (w, ours, peer, p), flush=True)


def main():
    build = os.path.abspath(os.environ.get("BENCH_BUILD", sys.argv[1] if len(sys.argv) > 1 else
                                           os.path.join(HERE, "..", "build")))
    with tempfile.TemporaryDirectory(prefix="wholecall") as folder:
        make_data(folder)
        summary = []
        for label, tunables in SETTINGS:
            env = dict(os.environ)
            env.pop("GLIBC_TUNABLES", None)
            if tunables:
                env["GLIBC_TUNABLES"] = tunables
            t = timings(octave(build, "_wholecall", env, folder))
            t.update(timings(run(["/usr/bin/python3", os.path.abspath(__file__), "--numpy", folder], env)))
            for name in ("count", "bothonly", "bothonlyidx", "bothonlyidxalt", "pairgap"):
                t.update(timings(octave(build, "_wholecall_rss", env, folder, name)))
            for name, what, peers in rows(t):
                for peer, key in peers:
                    row("%s %s, whole call [%s]" % (name, what, label), t[name], peer, t[key])
            summary.append("%-10s count %.1fx octave's neighbour compare, %.1fx numpy's; bothonly %.1fx numpy's exact "
                           "form, %.1fx its floor; bothonlyidx %.1fx numpy's exact form; pairgap %.2fx its L3 floor"
                           % (label, t["count_octave"] / t["count"], t["numpy_count"] / t["count"],
                              t["numpy_bothonly"] / t["bothonly"], t["bothonly"] / t["bothonly_floor_rw"],
                              t["numpy_bothonlyidx"] / t["bothonlyidx"], t["pairgap"] / t["pairgap_l3"]))
            for name in ("count", "bothonly", "bothonlyidx", "bothonlyidxalt", "pairgap"):
                peak, after, kept = t["rss_" + name]
                summary.append("%-10s %-15s one call in a fresh Octave: resident set +%.1f MB at its peak, +%.1f MB "
                               "after it; results kept %.1f MB (peak %.2fx, after %.2fx)"
                               % (label, name, peak / 1e6, after / 1e6, kept / 1e6, peak / kept, after / kept))
        print("\n".join(summary), file=sys.stderr)


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--numpy":
        numpy_side(sys.argv[2])
    else:
        main()
