#!/usr/bin/env bash
# The scale benchmark: not a test, and not run by CI. Builds a Release korvane (with io_uring
# where liburing is found), or takes the one given; builds the floor program, and its io_uring
# form where liburing is found; generates the shapes asked for (all of them by default: see
# generate.py) in a temporary directory; and compares korvane with the system's python3 script
# and with the floors on each, warm and (as root) cold; over the shape formats, korvane over each
# kind of archive with korvane over the same archives as ZIP. A shape takes a few minutes with
# the default rounds; the whole run about half an hour.
#
#   bash bench/scale/run.sh [path/to/korvane] [--shapes "SHAPE..."] [--generate "OPTIONS"]
#                           [measure.py options]
#   e.g. bash bench/scale/run.sh --shapes "stored slow" --rounds 7 --cold-rounds 5
#        bash bench/scale/run.sh --shapes crowd --generate "--crowd 20000"
#        bash bench/scale/run.sh --shapes formats --rounds 15 --cold-rounds 5
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

korvane=""
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    korvane="$1"
    shift
fi
shapes="small stored streamed many widest crowd list slow formats"
generate=""
options=()
while [ $# -gt 0 ]; do
    case "$1" in
    --shapes) shapes="$2"; shift 2 ;;
    --generate) generate="$2"; shift 2 ;;
    *) options+=("$1"); shift ;;
    esac
done
build="$root/build/scale"
if [ -z "$korvane" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF \
        -DKORVANE_BENCH=OFF >/dev/null
    cmake --build "$build" --target korvane | tail -n 1
    korvane="$build/korvane"
fi
korvane="$(cd "$(dirname "$korvane")" && pwd)/$(basename "$korvane")"
mkdir -p "$build"
"${CXX:-c++}" -O2 -std=c++20 -o "$build/floor" "$here/floor.cpp"
ring_floor_option=()
if "${CXX:-c++}" -O2 -std=c++20 -o "$build/floor-ring" "$here/floor-ring.cpp" -luring 2>/dev/null; then
    ring_floor_option=(--ring-floor "$build/floor-ring")
else
    echo "liburing not found: the io_uring floor is not measured"
fi

work="$(mktemp -d)"
cleanup() {
    if mountpoint -q "$work/slow-mount" 2>/dev/null; then
        fusermount -u "$work/slow-mount" || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# The shell's list is measured over the small folder.
folders="$(tr ' ' '\n' <<<"$shapes" | sed 's/^list$/small/' | sort -u | tr '\n' ' ')"
echo "generating $folders in $work ..."
# shellcheck disable=SC2086 # the options and the folders are words
/usr/bin/python3 "$here/generate.py" "$work" $folders $generate
# shellcheck disable=SC2086
/usr/bin/python3 "$here/measure.py" "$work" "$korvane" "$build/floor" "${ring_floor_option[@]}" \
    --shapes $shapes "${options[@]}"
