"""The metric learner (learner/metriclearn.m) against scikit-learn's
NeighborhoodComponentsAnalysis (default settings) and the Euclidean metric,
on the same splits, on real data and on a generator.

Data sets, each on several split seeds or generator seeds:
- real, from Debian's packages:
  - six UCI sets from r-cran-mlbench, read with Rscript: sonar, glass,
    vowel, vehicle, ionosphere (for each split seed, 5 stratified 2/3-1/3
    splits) and satellite (seed 0: the first 4,435 points learned, the last
    2,000 held out, as the set is published; further seeds: stratified
    shuffles of the same sizes). Factor columns are taken as their codes,
    rows with a missing value and constant columns are dropped.
  - Fashion-MNIST from dataset-fashion-mnist (its idx files): pixels / 255,
    the first 50 principal components (fit on the 60,000 training images),
    the standard 10,000 test images held out. Learned from 10,000 training
    images (seed 0: the first 10,000; further seeds: 10,000 drawn at
    random) and, with --full, from all 60,000. The learners get the
    components as they come.
  With --more, six further UCI sets from the same package, on the same
  splits as the first five: Pima Indians diabetes, breast cancer
  (Wisconsin), soybean, house votes 84, zoo and DNA.
- scikit-learn's bundled wine, iris, breast cancer and digits, 5 stratified
  2/3-1/3 splits per split seed;
- make_classification(n + 5000, n_features=50, n_informative=10,
  n_redundant=10, n_classes=10, class_sep=2.0, random_state=seed), the first
  n points learned from, the last 5,000 held out: n = 2,000 and 10,000, and
  with --full 50,000 and 100,000.
Every feature of the UCI, bundled and generated sets is standardised on the
learning part before either learner sees it. Each method returns a linear
map; the points it maps are classified by one rule for all, scikit-learn's
KNeighborsClassifier(3), so error differences come from the metric alone.
The Euclidean metric is shown on the data as given and standardised (on the
learning part).

Each fit runs in a child process of its own: ours in octave-cli (the real
host, plug-ins of the build), NCA in Debian's python3. The time is the fit
alone, measured inside the child (no process start, no data loading); the
memory is the child's peak resident size (as GNU time reports it: a child
forked from this process would count this process's pages too), its
interpreter included (octave-cli alone holds about 90 MB, python3 with
scikit-learn about 110 MB). NCA is stopped after 10 minutes (--nca-limit) and
runs under an address-space limit that it sets itself (--nca-memory, 12 GB),
since its n-by-n matrices outgrow
the machine at 50,000 points; either stop is reported as such. NCA's fits of
more than 5,000 points run on the first seed only (--nca-seeds), as long as
ours run on all of them; its row then gives ours on that seed beside it.

The table gives, per data set and method: the mean held-out error over all
seeds, the worst seed's mean, the median fit time and the peak memory.

Usage: metriclearn_bench.py [--full] [--more] [--sets sonar,glass,...] [--seeds N]
       [--ours "name", value, ...] [--skip-nca] [build folder]
Prints the table and, for bench/run, ROW lines of learning time (ours
against NCA).
"""
import argparse
import gzip
import os
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
UCI = ["sonar", "glass", "satellite", "vowel", "vehicle", "ionosphere"]
MORE = ["pima", "breastcancer", "soybean", "housevotes", "zoo", "dna"]
BUNDLED = ["wine", "iris", "breast_cancer", "digits"]
QUICK = UCI + ["fashion10k"] + BUNDLED + ["2000", "10000"]
FULL = UCI + ["fashion10k", "fashion60k"] + BUNDLED + ["2000", "10000", "50000", "100000"]
HELD_OUT = 5000
FASHION = "/usr/share/datasets/fashion-mnist"
MLBENCH_NAME = {"sonar": "Sonar", "glass": "Glass", "satellite": "Satellite", "vowel": "Vowel",
                "vehicle": "Vehicle", "ionosphere": "Ionosphere", "pima": "PimaIndiansDiabetes",
                "breastcancer": "BreastCancer", "soybean": "Soybean", "housevotes": "HouseVotes84", "zoo": "Zoo",
                "dna": "DNA"}

# Reads one mlbench data set and writes it as CSV: the class codes first
# (its column "Class", "Type", "type", "diabetes" or else the last one), then
# every other column but an "Id" as numbers (factors by their codes); rows
# with a missing value dropped.
R_READER = r"""
args <- commandArgs(trailingOnly = TRUE)
e <- new.env(); data(list = args[1], package = "mlbench", envir = e); x <- get(args[1], envir = e)
known <- intersect(c("Class", "Type", "type", "diabetes"), names(x))
cls <- if (length(known)) known[1] else names(x)[ncol(x)]
y <- as.integer(factor(x[[cls]])); x[[cls]] <- NULL; x[["Id"]] <- NULL
m <- sapply(x, function(v) as.numeric(if (is.factor(v)) as.integer(v) else v))
ok <- complete.cases(m)
write.table(cbind(y[ok], m[ok, , drop = FALSE]), args[2], sep = ",", row.names = FALSE, col.names = FALSE)
"""


def stratified(y, seed, n_splits=5, test_size=1 / 3):
    from sklearn.model_selection import StratifiedShuffleSplit
    return list(StratifiedShuffleSplit(n_splits, test_size=test_size, random_state=seed).split(np.zeros(len(y)), y))


def uci(name, seed, tmp):
    path = os.path.join(tmp, name + ".csv")
    if not os.path.exists(path):
        subprocess.run(["Rscript", "-e", R_READER, MLBENCH_NAME[name], path], check=True,
                       stdout=subprocess.DEVNULL)
    a = np.loadtxt(path, delimiter=",", ndmin=2)
    X, y = a[:, 1:], a[:, 0]
    X = X[:, X.std(axis=0) > 0]
    if name == "satellite":
        if seed == 0:
            splits = [(np.arange(4435), np.arange(4435, len(y)))]
        else:
            splits = stratified(y, seed, 1, test_size=len(y) - 4435)
    else:
        splits = stratified(y, seed)
    return [(X[tr], y[tr], X[te], y[te], True) for tr, te in splits]


def bundled(name, seed):
    from sklearn import datasets
    load = {"wine": datasets.load_wine, "iris": datasets.load_iris,
            "breast_cancer": datasets.load_breast_cancer, "digits": datasets.load_digits}[name]
    X, y = load(return_X_y=True)
    return [(X[tr], y[tr], X[te], y[te], True) for tr, te in stratified(y, seed)]


_fashion = {}


def fashion(n, seed):
    if not _fashion:
        from sklearn.decomposition import PCA

        def idx(name, offset):
            with gzip.open(os.path.join(FASHION, name)) as f:
                return np.frombuffer(f.read(), np.uint8, offset=offset)
        Xtr = idx("train-images-idx3-ubyte.gz", 16).reshape(-1, 784) / 255.0
        Xte = idx("t10k-images-idx3-ubyte.gz", 16).reshape(-1, 784) / 255.0
        pca = PCA(50, random_state=0).fit(Xtr)
        _fashion.update(Xtr=pca.transform(Xtr), Xte=pca.transform(Xte),
                        ytr=idx("train-labels-idx1-ubyte.gz", 8).astype(float),
                        yte=idx("t10k-labels-idx1-ubyte.gz", 8).astype(float))
    f = _fashion
    pick = np.arange(n) if seed == 0 else np.sort(np.random.RandomState(seed).permutation(len(f["ytr"]))[:n])
    return [(f["Xtr"][pick], f["ytr"][pick], f["Xte"], f["yte"], False)]


def synthetic(n, seed):
    from sklearn.datasets import make_classification
    X, y = make_classification(n + HELD_OUT, n_features=50, n_informative=10, n_redundant=10,
                               n_classes=10, class_sep=2.0, random_state=seed)
    return [(X[:n], y[:n], X[n:], y[n:], True)]


def splits_of(name, seed, tmp):
    if name.isdigit():
        return synthetic(int(name), seed)
    if name.startswith("fashion"):
        return fashion(1000 * int(name[len("fashion"):-1]), seed)
    if name in UCI or name in MORE:
        return uci(name, seed, tmp)
    return bundled(name, seed)


def standardise(Xtr, Xte):
    mu = Xtr.mean(axis=0)
    sd = Xtr.std(axis=0)
    sd[sd == 0] = 1
    return (Xtr - mu) / sd, (Xte - mu) / sd


def knn_error(Ztr, ytr, Zte, yte):
    from sklearn.neighbors import KNeighborsClassifier
    knn = KNeighborsClassifier(3).fit(Ztr, ytr)
    return float(np.mean(knn.predict(Zte) != yte))


def run_child(cmd, limit_s, log=None):
    """Runs cmd; returns (exit status or a reason, peak RSS in MB). The peak
    is the one GNU time reports for the command it starts (a process made
    by this one, a fork of it, would count this process's pages, its data
    sets among them, in its own peak)."""
    with tempfile.NamedTemporaryFile("r") as rss:
        p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", rss.name] + cmd, stdout=log or subprocess.DEVNULL,
                             stderr=subprocess.PIPE, start_new_session=True)
        start = time.monotonic()
        while p.poll() is None:
            if time.monotonic() - start > limit_s:
                os.killpg(p.pid, 9)
                p.wait()
                return "stopped after %d min" % round(limit_s / 60), peak_mb(rss)
            time.sleep(0.05)
        err = p.stderr.read().decode(errors="replace")
        p.stderr.close()
        if p.returncode != 0:
            if "MemoryError" in err or "Unable to allocate" in err:
                limit = err.split("limit ")[-1].split()[0] if "limit " in err else "?"
                return "out of memory (%s GB limit)" % limit, peak_mb(rss)
            sys.stderr.write(err[-3000:])
            return "failed (exit %d)" % p.returncode, peak_mb(rss)
        return 0, peak_mb(rss)


def peak_mb(rss):
    """The peak resident size in MB from GNU time's output file (its last
    line: kilobytes)."""
    rss.seek(0)
    lines = [l for l in rss.read().split("\n") if l.strip().isdigit()]
    return int(lines[-1]) / 1024 if lines else float("nan")


def fit_ours(Xtr, ytr, tmp, build, extra, limit_s):
    data = os.path.join(tmp, "ours_in.bin")
    out = os.path.join(tmp, "ours_out.bin")
    d = Xtr.shape[1]
    np.concatenate([[Xtr.shape[0], d], Xtr.ravel(), ytr.astype(np.float64)]).astype(np.float64).tofile(data)
    script = ("addpath ('%s', '%s'); fit = fopen ('%s'); nd = fread (fit, 2, 'double')';"
              "X = fread (fit, fliplr (nd), 'double'); y = fread (fit, nd(1), 'double'); fclose (fit);"
              "t0 = tic (); L = metriclearn (X, y, 'verbose', false %s); t = toc (t0);"
              "out = fopen ('%s', 'w'); fwrite (out, [t; rows(L); L(:)], 'double'); fclose (out);"
              % (os.path.join(build, "octave"), os.path.join(TOP, "learner"), data,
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
    status, mb = run_child([sys.executable, os.path.abspath(__file__), "--nca-child", data, out, str(memory_bytes)],
                           limit_s)
    if status:
        return None, status, mb
    v = np.load(out, allow_pickle=False)
    return v[1:].reshape(-1, Xtr.shape[1]), v[0], mb


def nca_child(data, out, memory_bytes):
    """One NCA fit, under an address-space limit of MEMORY_BYTES that the
    child sets itself."""
    memory_bytes = int(float(memory_bytes))
    resource.setrlimit(resource.RLIMIT_AS, (memory_bytes, memory_bytes))
    from sklearn.neighbors import NeighborhoodComponentsAnalysis
    f = np.load(data)
    X, y = f["X"], f["y"]
    t0 = time.perf_counter()
    try:
        nca = NeighborhoodComponentsAnalysis().fit(X, y)
    except MemoryError:
        sys.stderr.write("MemoryError under the address-space limit %.0f GB\n" % (memory_bytes / 2**30))
        raise
    t = time.perf_counter() - t0
    np.save(out, np.concatenate([[t], nca.components_.ravel()]))


class Tally:
    """Errors per seed, fit times and peak memory of one method on one data set."""
    def __init__(self):
        self.errors, self.times, self.mb, self.failed = {}, [], 0.0, None

    def add(self, seed, error, seconds=None, mb=0.0):
        self.errors.setdefault(seed, []).append(error)
        if seconds is not None:
            self.times.append(seconds)
        self.mb = max(self.mb, mb)

    def mean(self, seeds=None):
        seeds = [s for s in (seeds or self.errors) if s in self.errors]
        return float(np.mean([e for s in seeds for e in self.errors[s]])) if seeds else None

    def worst(self):
        return max(np.mean(v) for v in self.errors.values()) if self.errors else None

    def cell(self, timed=True):
        if self.failed and not self.errors:
            return "%s, %.0f MB" % (self.failed, self.mb)
        if not self.errors:
            return "-"
        s = "%6.2f %% (worst %6.2f %%)" % (100 * self.mean(), 100 * self.worst())
        if timed:
            s += ", %8.3f s, %5.0f MB" % (np.median(self.times), self.mb)
        return s


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.environ.get("BENCH_BUILD", os.path.join(TOP, "build")))
    ap.add_argument("--full", action="store_true")
    ap.add_argument("--more", action="store_true", help="also six UCI sets that no choice of the learner was made "
                    "on: " + ", ".join(MORE))
    ap.add_argument("--sets", default="")
    ap.add_argument("--seeds", type=int, default=3, help="split or generator seeds per data set (5 for "
                    "the bundled and generated sets)")
    ap.add_argument("--ours", default="", help="extra name-value pairs for metriclearn, Octave syntax")
    ap.add_argument("--skip-nca", action="store_true")
    ap.add_argument("--nca-limit", type=float, default=600)
    ap.add_argument("--nca-memory", type=float, default=12, help="GB")
    ap.add_argument("--nca-seeds", type=int, default=1, help="seeds of NCA's fits of more than 5,000 points")
    ap.add_argument("--nca-child", nargs=3, help=argparse.SUPPRESS)
    a = ap.parse_args()
    if a.nca_child:
        nca_child(*a.nca_child)
        return
    a.build = os.path.abspath(a.build)
    sets = a.sets.split(",") if a.sets else (FULL if a.full else QUICK) + (MORE if a.more else [])
    print("load: %s" % os.popen("uptime").read().strip())
    print("%-13s %7s %4s %5s | %-22s | %-22s | %-44s | %-44s" % ("data", "n", "d", "seeds", "Euclidean, as given",
          "Euclidean, standardised", "ours: error (worst seed), time, memory", "NCA: error (worst seed), time, memory"))
    rows = []
    panel = {"ours": [], "nca": [], "std": []}
    with tempfile.TemporaryDirectory() as tmp:
        for name in sets:
            seeds = a.seeds if (name in UCI or name in MORE or name.startswith("fashion")) else max(a.seeds, 5)
            if name == "100000":
                seeds = min(seeds, 3)
            if name == "fashion60k":
                seeds = 1
            t = {m: Tally() for m in ("raw", "std", "ours", "nca")}
            shape = None
            for seed in range(seeds):
                for Xtr, ytr, Xte, yte, scale in splits_of(name, seed, tmp):
                    shape = Xtr.shape
                    t["raw"].add(seed, knn_error(Xtr, ytr, Xte, yte))
                    Str, Ste = standardise(Xtr, Xte)
                    t["std"].add(seed, knn_error(Str, ytr, Ste, yte))
                    if scale:
                        Xtr, Xte = Str, Ste
                    contenders = [("ours", lambda: fit_ours(Xtr, ytr, tmp, a.build, a.ours, 3600))]
                    big = len(ytr) > 5000
                    if not a.skip_nca and not t["nca"].failed and (not big or seed < a.nca_seeds):
                        contenders.append(("nca", lambda: fit_nca(Xtr, ytr, tmp, a.nca_limit, a.nca_memory * 2**30)))
                    for who, fit in contenders:
                        L, secs, mb = fit()
                        if L is None:
                            t[who].failed = secs
                            t[who].mb = max(t[who].mb, mb)
                            continue
                        t[who].add(seed, knn_error(Xtr @ L.T, ytr, Xte @ L.T, yte), secs, mb)
            nca = t["nca"].cell()
            if t["nca"].errors and len(t["nca"].errors) < len(t["ours"].errors):
                nca += " (ours on its seeds %.2f %%)" % (100 * t["ours"].mean(list(t["nca"].errors)))
            print("%-13s %7d %4d %5d | %-22s | %-22s | %-44s | %s" % (name, shape[0], shape[1], seeds,
                  t["raw"].cell(False), t["std"].cell(False), t["ours"].cell(), nca), flush=True)
            if name in UCI or name == "fashion10k":
                for m in panel:
                    panel[m].append(t[m].mean(list(t["nca"].errors)))   # the seeds NCA ran on, for all
            if t["ours"].times and t["nca"].times:
                rows.append("ROW\tmetric learning, %s (n=%d, d=%d)\t%.2f\tsklearn NCA (default)\t%.2f"
                            % (name, shape[0], shape[1], 1000 * np.median(t["ours"].times), 1000 * np.median(t["nca"].times)))
    if len(panel["ours"]) == len(UCI) + 1 and None not in panel["nca"]:
        print("real-data panel (six UCI sets and Fashion-MNIST at 10,000), mean error: Euclidean standardised %.2f %%, "
              "ours %.2f %%, NCA %.2f %%" % tuple(100 * np.mean(panel[m]) for m in ("std", "ours", "nca")))
    print("load: %s" % os.popen("uptime").read().strip())
    print("\n".join(rows))


if __name__ == "__main__":
    main()
