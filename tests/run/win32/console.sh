#!/usr/bin/env bash
# korvane.exe on a console, as a user sees it: under wine in a real terminal (a private tmux
# server), whose cells, colours and cursor are read from the Linux side. The usage screen with
# the banner in reverse video, a redate shown line by line, and Ctrl+C pressed in the middle of a
# long run: the run ends as Windows ends a program at Ctrl+C, every stamp set is shown once, and
# the cursor is back. Skips (exit 77) without tmux.
#
#   console.sh KORVANE_EXE WINE_RUN SOURCE_DIR
set -euo pipefail
korvane=$(realpath "$1")
wine_run=$(realpath "$2")
source=$(realpath "$3")
fixture=$source/tests/archive/fixtures/INFOZIP.ZIP
command -v tmux >/dev/null || { echo "SKIPPED: tmux is not on PATH"; exit 77; }

banner='Korvane 1.0  ■  Redate ZIP files  ■  Freely shared, no warranty.'
old=1000000000 # 2001-09-09, before the fixture's entries
archives=3000 # enough that no run ends before the key arrives, however busy the machine
control_c_exit=$((0xC000013A & 0xFF)) # as wine hands a Windows exit code to Linux

scratch=$(mktemp -d)
folder=$(mktemp -d /tmp/KVXXXXXX) # drive Z: shows it as an 8.3 path
at="Z:$(tr '/a-z' '\\A-Z' <<<"$folder")\\"
# Each run has a tmux server of its own, so none meets the last one still ending; their sockets
# go with the scratch folder.
runs=0
terminal() { tmux -u -S "$scratch/tmux-$runs" -f /dev/null "$@"; }
trap 'terminal kill-server 2>/dev/null || true; rm -rf "$scratch" "$folder"' EXIT
trap 'exit 1' INT TERM
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Waits up to a limit for a condition; false when it never held.
wait_for() { # tenths of a second, command...
    local limit=$1
    shift
    for ((tenth = 0; tenth < limit; tenth++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Starts korvane.exe in a fresh 100 x 30 pane in the folder; its exit code goes to $scratch/rc.
# The shell in the pane lives on through Ctrl+C, as an interactive one does, and stays. The
# terminal is a UTF-8 one, whatever the caller's language: wine's console writes to it in the
# character set of the locale. The terminal keeps what was written to it when Ctrl+C is pressed:
# by default the line discipline throws away the output the pane has not read yet, so a line the
# run wrote just before the key, and whose stamp is set, would be missing from the screen.
cat >"$scratch/run.sh" <<EOF
trap : INT
stty noflsh
export LC_ALL=C.UTF-8
"$wine_run" "$korvane" "\$@"
echo \$? >"$scratch/rc"
exec sleep 600
EOF
start() { # arguments...
    rm -f "$scratch/rc"
    terminal kill-server 2>/dev/null || true
    runs=$((runs + 1))
    terminal start-server \; set -g history-limit 5000 \; \
        new-session -d -x 100 -y 30 -c "$folder" "bash $(printf '%q ' "$scratch/run.sh" "$@")"
}
ended() { [ -s "$scratch/rc" ]; }
finish() { # what
    wait_for 600 ended || { fail "$1: the run did not end"; return 1; }
    sleep 0.3 # the console's last cells reach the pane
}
status() { cat "$scratch/rc"; }
# The pane as text, its whole history included, without the blank lines at the end.
shown() { terminal capture-pane -p -S - | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
# The pane with its colours as sequences.
shown_in_colour() { terminal capture-pane -p -e -S -; }
cursor_shown() { [ "$(terminal display -p '#{cursor_flag}')" = 1 ]; }
# grep reads the whole pane: one that quit at the first match would end the writer before it
# is done, and with pipefail the writer's SIGPIPE would turn the match into a failure, always
# so once the history after the match outgrows a pipe.
shows() { shown | grep -F -- "$1" >/dev/null; }

# --- The usage screen --------------------------------------------------------------------------
start
finish "usage"
printf '%s\n' '' "$banner" '' 'Use as: KORVANE filespec </options>' '' \
    '        Options are:  /R redates to most recent date in ZIP' \
    '                      /T test .EXE if self-extracting ZIP' '' \
    '        No options will default to /R if ZIP and /T if .EXE' \
    '        /T exits with errorlevel 1 if self-extract or 0 if not' >"$scratch/expected"
diff -u "$scratch/expected" <(shown) >&2 || fail "usage: the screen"
shown_in_colour | grep -F $'\e[7m'"$banner" >/dev/null ||
    fail "usage: the banner is not in reverse video"
[ "$(status)" = 0 ] || fail "usage: exit code $(status)"
cursor_shown || fail "usage: the cursor is not shown at the end"

# --- A redate, line by line ----------------------------------------------------------------------
for name in ONE TWO; do
    cp "$fixture" "$folder/$name.ZIP"
    touch -d "@$old" "$folder/$name.ZIP"
done
start '*.zip'
finish "redate"
for name in ONE TWO; do
    shows "$(printf 'Stamped %s%-14s%s' "$at" "$name.ZIP" '11-02-23 18:45:12')" ||
        fail "redate: no line for $name.ZIP"
    [ "$(stat -c %Y "$folder/$name.ZIP")" -eq "$(date -u -d '2023-11-02 18:45:12' +%s)" ] ||
        fail "redate: $name.ZIP not stamped"
done
[ "$(status)" = 0 ] || fail "redate: exit code $(status)"
rm "$folder"/*.ZIP

# --- Ctrl+C in the middle of a long run ------------------------------------------------------------
copies=()
for ((i = 0; i < archives; i++)); do
    printf -v 'copies[i]' '%s/A%05d.ZIP' "$folder" "$i"
done
tee "${copies[@]}" <"$fixture" >/dev/null # one process for every copy
touch -d "@$old" "$folder"/*.ZIP
sums=$(cd "$folder" && md5sum ./*.ZIP)
start '*.zip'
wait_for 300 shows 'A00020.ZIP' || fail "Ctrl+C: the run shows no lines"
cursor_shown && fail "Ctrl+C: the cursor is shown while the run goes on"
terminal send-keys C-c
finish "Ctrl+C"
[ "$(status)" = "$control_c_exit" ] || fail "Ctrl+C: exit code $(status), not $control_c_exit"
# The cursor shown again is the run's last output: once the pane shows it, every line before it
# is there too, however far behind a busy machine has left the pane.
wait_for 50 cursor_shown || fail "Ctrl+C: the cursor is not shown again"
stamped=$(find "$folder" -name '*.ZIP' -newermt "@$old" -printf '%f\n' | sort)
# The terminal echoes the key where the cursor stands, between two of the console's writes or
# inside one at its line feed: at the start of the next line, before its text ("^CStamped"), or
# back at the start of the line just written, over its first two cells ("^Camped").
stamped_line='^\(Stamped\|\^CStamped\|\^Camped\) .*\\\(A[0-9]*\.ZIP\) .*$'
reported=$(shown | sed -n "s/$stamped_line/\2/p" | sort)
if [ -z "$stamped" ] || [ "$(wc -l <<<"$stamped")" -ge "$archives" ]; then
    fail "Ctrl+C: $(wc -l <<<"$stamped") archives stamped, not some of them"
fi
[ "$reported" = "$stamped" ] ||
    fail "Ctrl+C: reported and stamped differ: $(diff <(echo "$reported") <(echo "$stamped") | head -5)"
[ "$(cd "$folder" && md5sum ./*.ZIP)" = "$sums" ] || fail "Ctrl+C: an archive's bytes changed"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
