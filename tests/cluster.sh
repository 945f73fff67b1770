#!/usr/bin/env bash
# Starts a server of Octave's parallel package on this machine, runs
# examples/knncluster.m through it (the search and the margin loss split over
# the server, checked bit for bit against one call) and stops the server.
# Usage: cluster.sh <octave-cli> <source folder> <plug-in folder>
#
# The server listens on the parallel package's fixed ports (12501, 12502) and
# keeps its process id in /tmp/.octave-<host>.pid, so one such server runs per
# machine: a lock file makes concurrent runs wait their turn, and a server that
# is already running (not ours) fails the test rather than being used. The
# server refuses to run as root; under root it runs as nobody. Debian's
# package is built without TLS, so it runs without authentication, reachable
# only for the few seconds of the test. Every step has a time limit, and the
# server with whatever it started is stopped on every exit.
set -euo pipefail
octave=$(command -v "$1")
src=$2
plugins=$3

server=""
for f in /usr/libexec/octave-pserver "$(command -v octave-pserver || true)"; do
  [ -n "$f" ] && [ -x "$f" ] && { server=$f; break; }
done
if [ -z "$server" ]; then
  echo "cluster: octave-pserver not found (Debian: apt-get install octave-parallel)" >&2
  exit 1
fi

# The lock file is shared by every user of the machine: whoever makes it lets
# all write it; another user's file is opened for reading, enough for flock.
lock=/tmp/metrickernels-cluster-test.lock
{ exec 9>>"$lock" && chmod a+rw "$lock"; } 2>/dev/null || exec 9<"$lock"
flock -w 900 9 || { echo "cluster: waited 15 minutes for another run's server" >&2; exit 1; }
host=$(hostname)
pidfile=/tmp/.octave-$host.pid
if [ -e "$pidfile" ]; then
  echo "cluster: a server of the parallel package already runs here ($pidfile); stop it first" >&2
  exit 1
fi

# A folder the server's user can read: the plug-ins and the client's working
# folder (the server works in the client's folder when it exists on its side).
work=$(mktemp -d /tmp/knncluster.XXXXXX)
chmod 755 "$work"
cp "$plugins"/*.mex "$plugins"/*.m "$work/"
as_user=()
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  user=nobody
  as_user=(runuser -u nobody --)
  chown -R nobody "$work"
fi
# The server starts by renaming its last error log in /tmp, which fails on a
# log another user's server left there.
for f in /tmp/octave_error-"$host".log /tmp/octave_error-"$host".bak; do
  if [ -e "$f" ] && [ "$(stat -c %U "$f")" != "$user" ]; then
    echo "cluster: $f belongs to another user's server; remove it first" >&2
    rm -rf "$work"
    exit 1
  fi
done
touch "$work/started"

group=""
stop() {
  status=$?
  if [ -n "$group" ]; then
    kill -TERM -- "-$group" 2>/dev/null || true
    sleep 0.5
    kill -KILL -- "-$group" 2>/dev/null || true
    rm -f "$pidfile"
  fi
  # The server's error logs of this run (shown if it failed), then removed,
  # so that the next server, of whatever user, can start.
  logs=$(find /tmp -maxdepth 1 -name "octave_error-$host*" -user "$user" \( -newer "$work/started" -o -name "*.bak" \) 2>/dev/null || true)
  if [ "$status" -ne 0 ] && [ -n "$logs" ]; then
    for f in $logs; do echo "== $f" >&2; cat "$f" >&2; done
  fi
  [ -n "$logs" ] && rm -f $logs
  rm -rf "$work"
}
trap stop EXIT

# setsid: the server and the Octave processes it starts form one process
# group of their own, which stop() ends as a whole.
# A server that cannot take the ports at once (the last run's connections
# closing) ends without writing its process id: three tries.
for try in 1 2 3; do
  (cd "$work" && timeout 20 setsid "${as_user[@]}" env HOME="$work" \
     "$server" --octave-binary="$octave" --no-auth) >> "$work/server.log" 2>&1 || true
  for _ in $(seq 150); do
    [ -s "$pidfile" ] && break
    sleep 0.1
  done
  [ -s "$pidfile" ] && group=$(ps -o pgid= -p "$(cat "$pidfile")" | tr -d ' ') || true
  [ -n "$group" ] && break
  sleep 5
done
if [ -z "$group" ]; then
  echo "cluster: the server did not start" >&2
  cat "$work/server.log" >&2
  exit 1
fi

cd "$work"
timeout 600 "$octave" --no-gui --norc --quiet --eval "
  addpath ('$work', '$src/examples');
  network = {'localhost'};
  r = knncluster (network, 'n', 4000, 'nt', 3000, 'd', 6, 'k', 5, 'points', 2000, 'pieces', 3, ...
                  'setup', \"addpath ('$work');\");
  assert (r.loss.difference < 1e-12);"
