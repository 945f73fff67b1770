"""The metric learner (demo/metriclearn.m) against scikit-learn's
NeighborhoodComponentsAnalysis (default settings), on the same splits, with
the Euclidean metric on the standardised features as the baseline.

Data sets:
- scikit-learn's bundled wine, iris, breast cancer and digits, each cut into
  the same 5 stratified 2/3-1/3 splits (StratifiedShuffleSplit, seed 0);
  mean held-out error and median learning time over the splits;
- make_classification(n + 5000, n_features=50, n_informative=10,
  n_redundant=10, n_classes=10, class_sep=2.0, random_state=0), the first n
  points learned from, the last 5,000 held out; n = 2,000 and 10,000 (quick,
  the default) and also 50,000 and 100,000 (--full).
Every feature is standardised on the learning part. Each method returns a
linear map; the points it maps are classified by one rule for all,
scikit-learn's KNeighborsClassifier(3), so error differences come from the
metric alone.

Each fit runs in a child process of its own: ours in octave-cli (the real
host, plug-ins of the build), NCA in Debian's python3. The time is the fit
alone, measured inside the child (no process start, no data loading); the
memory is the child's peak resident size (ru_maxrss), its interpreter
included (octave-cli alone holds about 90 MB, python3 with scikit-learn about
110 MB). NCA is stopped after 10 minutes (--nca-limit) and runs under an
address-space limit (--nca-memory, 12 GB), since its n-by-n matrices outgrow
the machine at 50,000 points; either stop is reported as such.

Usage: metriclearn_bench.py [--full] [--sets wine,iris,...,2000,10000]
       [--ours "name", value, ...] [--skip-nca] [build folder]
Prints a table and, for bench/run, ROW lines of learning time (ours
against NCA).
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
BUNDLED = ["wine", "iris", "breast_cancer", "digits"]
QUICK = [2000, 10000]
FULL = [2000, 10000, 50000, 100000]
HELD_OUT = 5000


def bundled(name):
    from sklearn import datasets
    load = {"wine": datasets.load_wine, "iris": datasets.load_iris,
            "breast_cancer": datasets.load_breast_cancer, "digits": datasets.load_digits}[name]
    X, y = load(return_X_y=True)
    from sklearn.model_selection import StratifiedShuffleSplit
    splits = StratifiedShuffleSplit(5, test_size=1 / 3, random_state=0).split(X, y)
    return [(X[tr], y[tr], X[te], y[te]) for tr, te in splits]


def synthetic(n):
    from sklearn.datasets import make_classification
    X, y = make_classification(n + HELD_OUT, n_features=50, n_informative=10, n_redundant=10,
                               n_classes=10, class_sep=2.0, random_state=0)
    return [(X[:n], y[:n], X[n:], y[n:])]


def standardise(Xtr, Xte):
    mu = Xtr.mean(axis=0)
    sd = Xtr.std(axis=0)
    sd[sd == 0] = 1
    return (Xtr - mu) / sd, (Xte - mu) / sd


def knn_error(Ztr, ytr, Zte, yte):
    from sklearn.neighbors import KNeighborsClassifier
    knn = KNeighborsClassifier(3).fit(Ztr, ytr)
    return float(np.mean(knn.predict(Zte) != yte))


def run_child(cmd, limit_s, memory_bytes=None, log=None):
    """Runs cmd; returns (exit status or a reason, peak RSS in MB)."""
    def limits():
        if memory_bytes:
            resource.setrlimit(resource.RLIMIT_AS, (memory_bytes, memory_bytes))
    p = subprocess.Popen(cmd, stdout=log or subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=limits)
    start = time.monotonic()
    while True:
        pid, status, usage = os.wait4(p.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() - start > limit_s:
            p.kill()
            pid, status, usage = os.wait4(p.pid, 0)
            return "stopped after %d min" % round(limit_s / 60), usage.ru_maxrss / 1024
        time.sleep(0.05)
    err = p.stderr.read().decode(errors="replace")
    p.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        if "MemoryError" in err or "Unable to allocate" in err:
            return "out of memory (%d GB limit)" % round(memory_bytes / 2**30), usage.ru_maxrss / 1024
        sys.stderr.write(err[-3000:])
        return "failed (exit %d)" % code, usage.ru_maxrss / 1024
    return 0, usage.ru_maxrss / 1024


def fit_ours(Xtr, ytr, tmp, build, extra, limit_s):
    data = os.path.join(tmp, "ours_in.bin")
    out = os.path.join(tmp, "ours_out.bin")
    d = Xtr.shape[1]
    np.concatenate([[Xtr.shape[0], d], Xtr.ravel(), ytr.astype(np.float64)]).astype(np.float64).tofile(data)
    script = ("addpath ('%s', '%s'); fit = fopen ('%s'); nd = fread (fit, 2, 'double')';"
              "X = fread (fit, fliplr (nd), 'double'); y = fread (fit, nd(1), 'double'); fclose (fit);"
              "t0 = tic (); L = metriclearn (X, y, 'verbose', false %s); t = toc (t0);"
              "out = fopen ('%s', 'w'); fwrite (out, [t; rows(L); L(:)], 'double'); fclose (out);"
              % (os.path.join(build, "octave"), os.path.join(TOP, "demo"), data,
                 (", " + extra) if extra else "", out))
    status, mb = run_child(["octave-cli", "--no-gui", "--norc", "--quiet", "--eval", script], limit_s)
    if status:
        return None, status, mb
    v = np.fromfile(out, dtype=np.float64)
    e = int(v[1])
    L = v[2:].reshape(d, e).T          # e-by-d, column-major in the file
    return L, v[0], mb


def fit_nca(Xtr, ytr, tmp, limit_s, memory_bytes):
    data = os.path.join(tmp, "nca_in.npz")
    out = os.path.join(tmp, "nca_out.npy")
    np.savez(data, X=Xtr, y=ytr)
    status, mb = run_child([sys.executable, os.path.abspath(__file__), "--nca-child", data, out], limit_s, memory_bytes)
    if status:
        return None, status, mb
    v = np.load(out, allow_pickle=False)
    return v[1:].reshape(-1, Xtr.shape[1]), v[0], mb


def nca_child(data, out):
    from sklearn.neighbors import NeighborhoodComponentsAnalysis
    f = np.load(data)
    X, y = f["X"], f["y"]
    t0 = time.perf_counter()
    nca = NeighborhoodComponentsAnalysis().fit(X, y)
    t = time.perf_counter() - t0
    np.save(out, np.concatenate([[t], nca.components_.ravel()]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.environ.get("BENCH_BUILD", os.path.join(TOP, "build")))
    ap.add_argument("--full", action="store_true")
    ap.add_argument("--sets", default="")
    ap.add_argument("--ours", default="", help="extra name-value pairs for metriclearn, Octave syntax")
    ap.add_argument("--skip-nca", action="store_true")
    ap.add_argument("--nca-limit", type=float, default=600)
    ap.add_argument("--nca-memory", type=float, default=12, help="GB")
    ap.add_argument("--nca-child", nargs=2, help=argparse.SUPPRESS)
    a = ap.parse_args()
    if a.nca_child:
        nca_child(*a.nca_child)
        return
    sets = a.sets.split(",") if a.sets else BUNDLED + [str(n) for n in (FULL if a.full else QUICK)]
    print("load: %s" % os.popen("uptime").read().strip())
    print("%-14s %8s %4s | %8s | %-26s | %-36s" % ("data", "n", "d", "Euclid", "ours: error, s, MB", "NCA: error, s, MB"))
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for name in sets:
            splits = synthetic(int(name)) if name.isdigit() else bundled(name)
            errs = {"euc": [], "ours": [], "nca": []}
            times = {"ours": [], "nca": []}
            mem = {"ours": 0.0, "nca": 0.0}
            fail = {}
            for Xtr, ytr, Xte, yte in splits:
                Xtr, Xte = standardise(Xtr, Xte)
                errs["euc"].append(knn_error(Xtr, ytr, Xte, yte))
                contenders = [("ours", lambda: fit_ours(Xtr, ytr, tmp, a.build, a.ours, 3600))]
                if not a.skip_nca and "nca" not in fail:
                    contenders.append(("nca", lambda: fit_nca(Xtr, ytr, tmp, a.nca_limit, a.nca_memory * 2**30)))
                for who, fit in contenders:
                    L, t, mb = fit()
                    mem[who] = max(mem[who], mb)
                    if L is None:
                        fail[who] = t
                        continue
                    times[who].append(t)
                    errs[who].append(knn_error(Xtr @ L.T, ytr, Xte @ L.T, yte))

            def cell(who):
                if who in fail:
                    return "%s, %.0f MB" % (fail[who], mem[who])
                if not errs[who]:
                    return "-"
                return "%6.2f %%, %8.3f s, %5.0f MB" % (100 * np.mean(errs[who]), np.median(times[who]), mem[who])
            n, d = splits[0][0].shape
            print("%-14s %8d %4d | %6.2f %% | %-26s | %-36s" % (name, n, d, 100 * np.mean(errs["euc"]), cell("ours"), cell("nca")),
                  flush=True)
            if times["ours"] and times["nca"]:
                rows.append("ROW\tmetric learning, %s (n=%d, d=%d)\t%.2f\tsklearn NCA (default)\t%.2f"
                            % (name, n, d, 1000 * np.median(times["ours"]), 1000 * np.median(times["nca"])))
    print("\n".join(rows))


if __name__ == "__main__":
    main()
