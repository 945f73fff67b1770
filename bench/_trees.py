"""What the ball tree benchmarks share: one thread for every numeric
library (imported first, before numpy) and the environment for children that
run on all cores, the clustered data, the timing (that of _inhost.py) and the
table row."""
import os

# The environment for a child that runs on all cores (a team of
# OMP_NUM_THREADS threads, else one per processor): the caller's, before the line below overrides it,
# since every child would inherit that override.
TEAM_ENV = dict(os.environ)

# The OpenBLAS settings of this machine slow numpy down; one thread for all.
for var in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
    os.environ.pop(var, None)
for var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[var] = "1"

from _inhost import median_ms  # noqa: E402,F401 (given to the benchmarks from here too)

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("BENCH_BUILD", os.path.join(HERE, "..", "build"))


def mixture(rng, centres, count):
    """count points around randomly chosen centres, unit spread."""
    pick = rng.integers(len(centres), size=count)
    return centres[pick] + rng.standard_normal((count, centres.shape[1]))


def row(workload, ours, peer, peer_ms):
    print(f"ROW\t{workload}\t{ours:.4f}\t{peer}\t{peer_ms:.4f}", flush=True)
