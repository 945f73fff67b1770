#!/bin/sh
# Packs the Octave package into <build>/package, installs it there and runs
# every plug-in's tests from the installed copy (tests/octave_package.m).
# Usage: octave_package.sh <octave-cli> <source folder> <build folder>
set -e
tarball=$(bash "$2/tools/package" "$3/package")
exec "$1" --no-gui --norc --quiet "$2/tests/octave_package.m" "$tarball" "$3/package/install"
