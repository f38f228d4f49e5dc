#!/usr/bin/env bash
# The scale benchmark: not a test, and not run by CI. Builds a release korvane (or takes the one
# given), generates 10,000 archives of 10 entries and one archive of 65,535 entries in a
# temporary directory, and compares korvane with python's zipfile and with zip -o.
#
#   bash bench/scale/run.sh [path/to/korvane] [measure.py options, e.g. --repeats 5]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

korvane=""
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    korvane="$1"
    shift
fi
if [ -z "$korvane" ]; then
    build="$root/build/scale"
    # The optimised build the default preset makes, without tests and benchmarks.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKORVANE_TESTS=OFF -DKORVANE_BENCH=OFF >/dev/null
    cmake --build "$build" --target korvane | tail -n 1
    korvane="$build/korvane"
fi
korvane="$(cd "$(dirname "$korvane")" && pwd)/$(basename "$korvane")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "generating in $work ..."
python3 "$here/generate.py" "$work"
python3 "$here/measure.py" "$work" "$korvane" "$@"
