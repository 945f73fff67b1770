#!/bin/bash
# What only a real Octave session shows: that it survives.
#
#   1. A call whose results would be larger than the machine (ballnear with a
#      k of a billion for two test points: two 1e9-by-2 results, 32 GB; on a
#      larger machine a k just past it) is refused with "Out of Memory!" and
#      the session goes on. Run under an
#      address-space limit, so that a plug-in that asked for the storage
#      anyway would fail with Octave's own message rather than take the
#      machine's memory.
#   2. Ctrl-C during a long search: a child Octave reading commands from a
#      pipe, as at its prompt, is sent SIGINT while ballnear (then ballnearpar
#      with four threads) runs a search of some minutes; the call must end
#      with the interrupt message, and the session answer the next command.
#      The limit on the wait is a bound on a hang, far below the search's own
#      time, not a speed asked for.
#
# usage: octave_session.sh OCTAVE_CLI PLUGIN_DIR
set -u
octave=$1
plugins=$2
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    exec 3>&- 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- the session's output:"
    cat "$work/out" 2>/dev/null
    exit 1
}

# 1. Results larger than the machine, under ulimit -v of 8 GB.
machine=$(($(getconf _PHYS_PAGES) * $(getconf PAGESIZE)))
out=$( (ulimit -v 8000000; "$octave" --no-gui --norc --quiet --eval "
  addpath ('$plugins');
  X = rand (3, 50); [o, p, r, j, kd] = ballgrow (X, 5);
  nt = max (2, ceil ($machine / 16 / 2e9));
  k = max (1e9, floor ($machine / 16 / nt) + 1);
  try
    ballnear (X(:, o), rand (3, nt), k, p, r, j, kd);
    disp ('returned');
  catch e
    disp (e.message);
  end
  [I, D] = ballnear (X(:, o), X(:, o(1:2)), 1, p, r, j, kd);
  printf ('goes on: %d\n', isequal (I, [1 2]));
") 2>&1)
echo "$out" | grep -q "^ballnear: Out of Memory!" || { echo "$out"; fail "a result larger than the machine was not refused"; }
echo "$out" | grep -q "^goes on: 1" || { echo "$out"; fail "the session did not go on"; }
echo "results larger than the machine: refused, the session goes on"

# 2. Ctrl-C. The session reads its commands from a pipe held open here.
mkfifo "$work/in"
exec 3<>"$work/in"
: >"$work/out"
OMP_NUM_THREADS=4 OPENBLAS_NUM_THREADS=1 "$octave" --no-gui --norc --quiet --interactive <"$work/in" >"$work/out" 2>&1 &
pid=$!

# Waits up to $2 seconds for a line matching $1 in the session's output.
wait_for() {
    local i
    for ((i = 0; i < $2 * 100; ++i)); do
        grep -q "$1" "$work/out" && return 0
        kill -0 "$pid" 2>/dev/null || fail "the session ended (waiting for: $1)"
        sleep 0.01
    done
    return 1
}

# A tree of one leaf holding 100,000 points in 32 dimensions, and 400,000
# test points: every search scans every point, 1.3e12 operations, minutes
# even on many threads.
echo "addpath ('$plugins'); X = randn (32, 1e5); [o, p, r, j, kd] = ballgrow (X, 1e5 + 1); x = X(:, o);
      Q = randn (32, 4e5); disp ('ready'); fflush (stdout);" >&3
wait_for 'ready' 120 || fail "the session did not start"

for f in ballnear ballnearpar; do
    echo "disp ('calling $f'); fflush (stdout); [I, D] = $f (x, Q, 10, p, r, j, kd); disp ('$f returned');" >&3
    wait_for "calling $f" 60 || fail "$f was not called"
    sleep 1.5
    start=$(date +%s%N)
    kill -INT "$pid"
    wait_for "$f: Interrupted by the user (Ctrl-C)" 30 || fail "$f did not stop on Ctrl-C"
    took=$((($(date +%s%N) - start) / 1000000))
    echo "I = $f (x, x(:, 1:3), 1, p, r, j, kd); printf ('after $f: %d\n', isequal (I, 1:3)); fflush (stdout);" >&3
    wait_for "after $f: 1" 30 || fail "the session did not answer, or $f did not work, after the interrupt"
    grep -q "$f returned" "$work/out" && fail "$f returned its results after Ctrl-C"
    echo "$f: ended $took ms after Ctrl-C with the interrupt message; the session goes on"
done
echo "exit" >&3
wait "$pid"
pid=
echo "2 passed, 0 failed"
