#!/usr/bin/env bash
# Puts one-line faults into src/ one at a time, builds, runs the tests and reverts, to show which
# tests catch each fault. Each line of the list reads
#     FILE @@ TEXT @@ REPLACEMENT @@ what the fault is
# where TEXT stands exactly once in FILE (so the list survives lines moving) and REPLACEMENT
# takes its place; an empty REPLACEMENT deletes it, and "\n" in either stands for a line break.
# Lines starting with "#" are comments.
#
#     .ci/mutate.sh [LIST] [NUMBER...]
#
# LIST defaults to tests/mutants.txt; NUMBERs pick entries from it, counted from 1 with the
# comments left out. Prints one row a fault: the line changed and the tests that failed, or
# SURVIVED. The tree must have no uncommitted change under src/; every fault is reverted, also
# on Ctrl-C. MUTATE_PRESET names another build and test preset than "default".
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
list=${1:-$root/tests/mutants.txt}
shift || true
preset=${MUTATE_PRESET:-default}
cd "$root"

if ! git diff --quiet -- src; then
    echo "mutate.sh: src/ has uncommitted changes; commit or stash them first" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'git checkout -- src; rm -rf "$work"' EXIT

Apply() { # file text replacement: replaces the one occurrence, prints its line number
    TEXT=$2 REPLACEMENT=$3 perl -0777 -i -e '
        local $/; my $s = <>; my ($t, $r) = ($ENV{TEXT}, $ENV{REPLACEMENT});
        s/\\n/\n/g for $t, $r;
        my $n = () = $s =~ /\Q$t\E/g;
        if ($n != 1) { print $s; print STDERR "found $n times\n"; exit 3 }
        my $at = index($s, $t);
        my $line = 1 + (substr($s, 0, $at) =~ tr/\n//);
        substr($s, $at, length $t) = $r;
        print $s; print STDERR "$line\n";' "$1"
}

Trim() { sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' <<<"$1"; }

cmake --build --preset "$preset" >/dev/null
number=0
while IFS= read -r entry || [[ -n $entry ]]; do
    [[ -z ${entry// /} || $entry == \#* ]] && continue
    number=$((number + 1))
    if (($# > 0)); then
        wanted=0
        for pick in "$@"; do [[ $pick == "$number" ]] && wanted=1; done
        ((wanted)) || continue
    fi
    file=${entry%%@@*} rest=${entry#*@@}
    text=${rest%%@@*} rest=${rest#*@@}
    replacement=${rest%%@@*} note=${rest#*@@}
    file=$(Trim "$file") text=$(Trim "$text") replacement=$(Trim "$replacement")
    note=$(Trim "$note")
    if ! line=$(Apply "$file" "$text" "$replacement" 2>&1); then
        printf '%2d | %s | %s | NOT APPLIED (%s)\n' "$number" "$file" "$note" "$line"
        git checkout -- "$file"
        continue
    fi
    if ! cmake --build --preset "$preset" >"$work/build" 2>&1; then
        printf '%2d | %s:%s | %s | does not build\n' "$number" "$file" "$line" "$note"
    else
        ctest --preset "$preset" -j8 --timeout 60 >"$work/tests" 2>&1 || true
        # "  12 - Suite.Name  # GetParam() = ... (Failed)": the name, and the way it failed
        failed=$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*(\([A-Za-z ]*\))$/\1 (\2)/p' \
            "$work/tests" | sed 's/ (Failed)$//' | sort -u | tr '\n' ' ')
        if grep -q '^100% tests passed' "$work/tests"; then
            failed=SURVIVED
        fi
        printf '%2d | %s:%s | %s | %s\n' "$number" "$file" "$line" "$note" "${failed:-see ctest}"
    fi
    git checkout -- "$file"
done <"$list"
cmake --build --preset "$preset" >/dev/null
