#!/bin/sh
# Runs octave_threads.m with OMP_NUM_THREADS=64 under an address-space limit
# of 600 MB. Measured on this project's machine: octave-cli needs about
# 190 MB of address space, the test's data and one thread's records
# bring the peak to about 290 MB; a team of 64 threads needs about 700 MB
# for its stacks alone (8 MB each), and 64 threads' split records over a GB.
# The stack limit is set so that a thread's stack is 8 MB wherever it runs.
# Usage: octave_threads.sh <octave-cli> <tests folder> <plug-in folder>
ulimit -s 8192 2>/dev/null || true
ulimit -v 614400 || exit 1
OMP_NUM_THREADS=64 exec "$1" --no-gui --norc --quiet "$2/octave_threads.m" "$3"
