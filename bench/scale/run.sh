#!/usr/bin/env bash
# The scale benchmark: not a test, and not run by CI. Builds a release korvane (with io_uring
# where liburing is found) and one without io_uring, or takes the ones given; builds the floor
# program, and its io_uring form where liburing is found; generates 10,000 archives of 10 entries, a folder of 1,000 of them and one archive of
# 65,535 entries in a temporary directory; and compares korvane with the system's python3
# script, with the floors and with zip -o, warm and (as root) cold.
#
#   bash bench/scale/run.sh [path/to/korvane [path/to/plain-korvane]] [measure.py options]
#   e.g. bash bench/scale/run.sh --rounds 21 --python /usr/bin/python3
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

korvane=""
plain=""
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    korvane="$1"
    shift
    if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
        plain="$1"
        shift
    fi
fi
build="$root/build/scale"
# The optimised build the default preset makes, without tests and benchmarks.
configure() {
    cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKORVANE_TESTS=OFF -DKORVANE_BENCH=OFF "${@:2}" >/dev/null
    cmake --build "$1" --target korvane | tail -n 1
}
if [ -z "$korvane" ]; then
    configure "$build"
    korvane="$build/korvane"
    configure "$build-plain" -DKORVANE_IO_URING=OFF
    plain="$build-plain/korvane"
fi
korvane="$(cd "$(dirname "$korvane")" && pwd)/$(basename "$korvane")"
plain_option=()
if [ -n "$plain" ]; then
    plain_option=(--plain "$(cd "$(dirname "$plain")" && pwd)/$(basename "$plain")")
fi
mkdir -p "$build"
"${CXX:-c++}" -O2 -std=c++20 -o "$build/floor" "$here/floor.cpp"
ring_floor_option=()
if "${CXX:-c++}" -O2 -std=c++20 -o "$build/floor-ring" "$here/floor-ring.cpp" -luring 2>/dev/null; then
    ring_floor_option=(--ring-floor "$build/floor-ring")
else
    echo "liburing not found: the io_uring floor is not measured"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "generating in $work ..."
python3 "$here/generate.py" "$work"
python3 "$here/measure.py" "$work" "$korvane" "$build/floor" "${plain_option[@]}" \
    "${ring_floor_option[@]}" "$@"
