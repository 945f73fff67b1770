#!/bin/sh
# The threaded plug-ins with OMP_NUM_THREADS=64 under address-space limits,
# the BLAS's own threads pinned to one: OpenBLAS reads OMP_NUM_THREADS too
# and would start 64 threads of its own in Octave, whose allocations fail
# under the limit.
#
# octave_threads.m under 600 MB. Measured on this project's machine:
# octave-cli needs about 190 MB of address space, the test's data and one
# thread's records bring the peak to about 290 MB; 64 threads' split records
# would take over a GB. The stack limit is set so that a stack of the
# host's is 8 MB wherever it runs.
#
# octave_teams.m under Octave's own start-up size plus 300 MB: room for the
# 256 MB that a team leaves to the host and a score of worker stacks of
# 2 MB, not for 63 of them (nor for 63 stacks of 8 MB, an OpenMP runtime's).
# Usage: octave_threads.sh <octave-cli> <tests folder> <plug-in folder>
ulimit -s 8192 2>/dev/null || true
OMP_NUM_THREADS=64
OPENBLAS_NUM_THREADS=1
export OMP_NUM_THREADS OPENBLAS_NUM_THREADS
run() { "$1" --no-gui --norc --quiet "$2" "$3"; }

(ulimit -v 614400 && run "$1" "$2/octave_threads.m" "$3") || exit 1

start=$("$1" --no-gui --norc --quiet --eval \
  'disp (regexp (fileread ("/proc/self/status"), "VmSize:\\s*(\\d+)", "tokens", "once"){1})' 2>/dev/null | head -n 1)
case "$start" in
  ''|*[!0-9]*) echo "the start-up size of octave-cli could not be read: $start" >&2; exit 1 ;;
esac
echo "octave-cli starts at $start kB; limit $((start + 307200)) kB"
(ulimit -v $((start + 307200)) && run "$1" "$2/octave_teams.m" "$3")
