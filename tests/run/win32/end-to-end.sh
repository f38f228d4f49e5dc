#!/usr/bin/env bash
# korvane.exe under wine, run as a user runs it, with every stamp and every byte checked from the
# Linux side: a wildcard run over the real tools' archives, a long name through its short name,
# hidden, system and read-only files, a file on another drive, the self-extractor verdicts and
# their exit codes, the usage screens, the version and the usage screen asked for in Command
# Prompt, stamps in a zone with summer time, at the turn of a year whose rules moved the zone and
# in a zone without yearly rules, stamps on a folder that answers them and keeps none, a whole
# tree redated by one run, a name in quotes typed in Command Prompt, and the date order of the
# user's locale.
#
#   end-to-end.sh KORVANE_EXE WINE_RUN SOURCE_DIR HOST_TESTS_EXE
#
# The folders are made under /tmp, which wine shows as Z:\TMP: drive Z:, whose names are all 8.3
# names already, so every path shown is known here.
set -euo pipefail
korvane=$(realpath "$1")
wine_run=$(realpath "$2")
source=$(realpath "$3")
host_tests=$(realpath "$4")
fixtures=$source/tests/archive/fixtures
edges=$source/tests/run/win32/fixtures

banner='Korvane 1.0  ■  Redate ZIP files  ■  Freely shared, no warranty.'
usage=('Use as: KORVANE filespec </options>' ''
       '        Options are:  /R redates to most recent date in ZIP'
       '                      /T test .EXE if self-extracting ZIP' ''
       '        No options will default to /R if ZIP and /T if .EXE'
       '        /T exits with errorlevel 1 if self-extract or 0 if not')
positive=' IS likely a Self-Exracting ZIP file.'
negative=' is probably NOT a Self-Exracting ZIP file.'
old=1000000000 # 2001-09-09, before every fixture's entries
newest='11-02-23 18:45:12'
newest_utc=$(date -u -d '2023-11-02 18:45:12' +%s)

scratch=$(mktemp -d)
folders=()
mounts=()
trap 'for m in "${mounts[@]}"; do fusermount -u -z "$m" 2>/dev/null || true; done
      for f in "${folders[@]}"; do chmod -R u+w "$f"; rm -rf "$f"; done; rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM # a test run stopped halfway leaves no folder behind either
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# A fresh folder under /tmp; its path as the program shows it goes to at, ending in "\".
new_folder() {
    folder=$(mktemp -d /tmp/KVXXXXXX)
    folders+=("$folder")
    at="Z:$(tr '/a-z' '\\A-Z' <<<"$folder")\\"
}

put() { # fixture, path: a copy with the old stamp
    cp "$1" "$2"
    touch -d "@$old" "$2"
}

# Runs korvane.exe in a folder, in the zone and locale of $zone and $locale; the outputs go to
# $scratch/out and $scratch/err, the exit code to status.
run() {
    local dir=$1
    shift
    status=0
    (cd "$dir" && TZ=${zone:-UTC} LC_ALL=${locale:-C} "$wine_run" "$korvane" "$@") \
        >"$scratch/out" 2>"$scratch/err" || status=$?
}

# The output of a run: a blank line, the banner, then these lines.
expect_output() { # what, line...
    local what=$1
    shift
    { printf '\n%s\n' "$banner"; [ $# -eq 0 ] || printf '%s\n' "$@"; } >"$scratch/expected"
    diff -u "$scratch/expected" "$scratch/out" >&2 || fail "$what: output"
    [ ! -s "$scratch/err" ] || fail "$what: standard error: $(cat "$scratch/err")"
}

expect_status() { # what, code
    [ "$status" -eq "$2" ] || fail "$1: exit code $status, not $2"
}

expect_stamp() { # what, file, seconds
    local stamp
    stamp=$(stat -c %Y "$2")
    [ "$stamp" -eq "$3" ] || fail "$1: $2 has stamp $(date -u -d "@$stamp"), not $(date -u -d "@$3")"
}

# "Stamped ", the path with the name filled to 14 columns, the entry's date and time.
stamped() { # directory, name, date and time
    printf 'Stamped %s%-14s%s' "$1" "$2" "${3:-$newest}"
}

# The 8.3 name the volume keeps for a file, as the system's own "dir /x" shows it (wine makes
# them from a hash of the long name); the name the alias rule gives where the volume keeps none.
short_name() { # folder, name, the alias rule's name
    local shown
    shown=$(cd "$1" && "$wine_run" cmd /c dir /x 2>/dev/null | tr -d '\r' |
        sed -n "s/.* \([^ ]*\) ${2//./\\.}\$/\1/p")
    echo "${shown:-$3}"
}

contents() { # the digests of every regular file below a folder
    (cd "$1" && find . -type f -print0 | sort -z | xargs -0r md5sum)
}

# Sets DOS attributes the way a Windows user would, and checks that wine keeps them (in an
# extended attribute of the Linux file).
set_attribute() { # folder, name, attrib flag (+h, +s)
    local flag=${3#+}
    (cd "$1" && "$wine_run" attrib "$3" "$2" >/dev/null)
    (cd "$1" && "$wine_run" attrib "$2") | cut -c1-12 | grep -q "${flag^^}" ||
        fail "wine keeps no DOS attributes on this file system (needs user extended attributes)"
}

# --- A wildcard run over everything a wildcard can meet --------------------------------------
new_folder
wild=$folder
wild_at=$at
put "$fixtures/INFOZIP.ZIP" "$wild/INFOZIP.ZIP"
put "$fixtures/SEVENZIP.ZIP" "$wild/SEVENZIP.ZIP"
put "$fixtures/PYSTREAM.ZIP" "$wild/PYSTREAM.ZIP" # sizes in data descriptors
put "$fixtures/PYZIP64.ZIP" "$wild/PYZIP64.ZIP"
put "$fixtures/BSDTAR.ZIP" "$wild/backup-2024-final.zip"
put "$fixtures/JARTOOL.ZIP" "$wild/lower.zip"
put "$fixtures/INFOZIP.ZIP" "$wild/.hidden.zip"   # wine's view: a dot file is hidden
put "$fixtures/INFOZIP.ZIP" "$wild/HIDDEN.ZIP"
put "$fixtures/INFOZIP.ZIP" "$wild/SYSTEM.ZIP"
put "$fixtures/PYFILE.ZIP" "$wild/RDONLY.ZIP"
mkdir "$wild/FOLDER.ZIP"
put "$fixtures/INFOZIP.ZIP" "$wild/FOLDER.ZIP/INNER.ZIP"
mkfifo "$wild/PIPE.ZIP" # wine lists it as a file: a search's look finds a pipe, and skips it
printf 'not an archive at all\n' >"$wild/NOTE.ZIP"
touch -d "@$old" "$wild/NOTE.ZIP"
put "$fixtures/INFOZIP.ZIP" "$wild/OTHER.ARC" # not matched by the wildcard
set_attribute "$wild" HIDDEN.ZIP +h
set_attribute "$wild" SYSTEM.ZIP +s
chmod a-w "$wild/RDONLY.ZIP" # wine's view: the read-only attribute
touch -d "@$old" "$wild/HIDDEN.ZIP" "$wild/SYSTEM.ZIP" "$wild/PIPE.ZIP"

short=$(short_name "$wild" backup-2024-final.zip BACKUP~1.ZIP)

before=$(contents "$wild")
run "$wild" '*.zip'
expect_output "wildcard" \
    "$(stamped "$wild_at" INFOZIP.ZIP)" \
    "No entries in ${wild_at}NOTE.ZIP" \
    "$(stamped "$wild_at" PYSTREAM.ZIP)" \
    "$(stamped "$wild_at" PYZIP64.ZIP)" \
    "Could not stamp ${wild_at}RDONLY.ZIP $newest" \
    "$(stamped "$wild_at" SEVENZIP.ZIP)" \
    "$(stamped "$wild_at" "$short")" \
    "$(stamped "$wild_at" LOWER.ZIP)"
expect_status "wildcard" 0
for name in INFOZIP.ZIP SEVENZIP.ZIP PYSTREAM.ZIP PYZIP64.ZIP backup-2024-final.zip lower.zip; do
    expect_stamp "wildcard" "$wild/$name" "$newest_utc"
done
for name in .hidden.zip HIDDEN.ZIP SYSTEM.ZIP RDONLY.ZIP FOLDER.ZIP/INNER.ZIP NOTE.ZIP OTHER.ARC \
    PIPE.ZIP; do
    expect_stamp "wildcard" "$wild/$name" "$old"
done
[ "$(contents "$wild")" = "$before" ] || fail "wildcard: a file's bytes changed"

# --- Files named one by one -------------------------------------------------------------------
# A long name through the volume's own short name; hidden and system files are found when named,
# as DOS finds them; a read-only one is still refused.
touch -d "@$old" "$wild/backup-2024-final.zip"
for c in "$short backup-2024-final.zip" "hidden.zip HIDDEN.ZIP" "system.zip SYSTEM.ZIP"; do
    read -r typed file <<<"$c"
    run "$wild" "$typed"
    expect_output "$typed" "$(stamped "$wild_at" "${typed^^}")"
    expect_status "$typed" 0
    expect_stamp "$typed" "$wild/$file" "$newest_utc"
done
run "$wild" rdonly.zip
expect_output "rdonly.zip" "Could not stamp ${wild_at}RDONLY.ZIP $newest"
expect_stamp "rdonly.zip" "$wild/RDONLY.ZIP" "$old"
# Where the volume keeps short names, they are the only ones: the alias rule's name is no name.
if [ "$short" != BACKUP~1.ZIP ]; then
    touch -d "@$old" "$wild/backup-2024-final.zip"
    run "$wild" BACKUP~1.ZIP
    expect_output "the alias rule's name" "Could not find ${wild_at}BACKUP~1.ZIP"
    expect_stamp "the alias rule's name" "$wild/backup-2024-final.zip" "$old"
fi
[ "$(contents "$wild")" = "$before" ] || fail "named files: a file's bytes changed"

# A file on another drive than the current one.
run "$wild" 'C:\WINDOWS\NOTEPAD.EXE'
expect_output "another drive" "C:\\WINDOWS\\NOTEPAD.EXE$negative"
expect_status "another drive" 0

# A file named as a DOS device is that file, never the device.
new_folder
put "$fixtures/INFOZIP.ZIP" "$folder/nul.zip"
run "$folder" nul.zip
expect_output "nul.zip" "$(stamped "$at" NUL.ZIP)"
expect_stamp "nul.zip" "$folder/nul.zip" "$newest_utc"

# --- Self-extractor verdicts and their exit codes ---------------------------------------------
new_folder
sfx=$folder
sfx_at=$at
executable() { # file, length, offset of PKWARE, [another mark, its offset]
    head -c "$2" /dev/zero | tr '\0' '\220' >"$1"
    printf MZ | dd of="$1" conv=notrunc status=none
    printf PKWARE | dd of="$1" bs=1 seek="$3" conv=notrunc status=none
    [ $# -lt 5 ] || printf '%s' "$4" | dd of="$1" bs=1 seek="$5" conv=notrunc status=none
}
executable "$sfx/sfx.exe" 4096 200
head -c 4096 /dev/zero | tr '\0' M >"$sfx/PLAIN.EXE"
executable "$sfx/LITE.EXE" 4096 300 PKLITE 100
: >"$sfx/EMPTY.EXE"
printf M >"$sfx/ONE.EXE"
executable "$sfx/EDGE.EXE" 1024 508 # the mark reaches past byte 512
before=$(contents "$sfx")
while IFS='|' read -r arguments shown verdict code; do
    # shellcheck disable=SC2086 # the arguments are split as typed
    run "$sfx" $arguments
    lines=()
    case $verdict in
    notfound) lines=("Could not find $sfx_at$shown" "$sfx_at$shown$negative") ;;
    noentries) lines=("No entries in $sfx_at$shown" "$sfx_at$shown$positive") ;;
    positive) lines=("$sfx_at$shown$positive") ;;
    negative) lines=("$sfx_at$shown$negative") ;;
    esac
    expect_output "$arguments" "${lines[@]}"
    expect_status "$arguments" "$code"
done <<'CASES'
sfx.exe|SFX.EXE|positive|1
PLAIN.EXE|PLAIN.EXE|negative|0
LITE.EXE|LITE.EXE|negative|0
EMPTY.EXE|EMPTY.EXE|negative|0
ONE.EXE|ONE.EXE|negative|0
EDGE.EXE|EDGE.EXE|negative|0
MISSING.EXE|MISSING.EXE|negative|0
missing.zip /t|MISSING.ZIP|notfound|0
sfx.exe /R|SFX.EXE|noentries|1
CASES
[ "$(contents "$sfx")" = "$before" ] || fail "self-extractor test: a file's bytes changed"

# --- The usage screens ---------------------------------------------------------------------------
run "$sfx"
expect_output "usage" "" "${usage[@]}"
expect_status "usage" 0
run "$sfx" README.TXT
expect_output "no action" "No action requested or indicated" "" "${usage[@]}"
expect_status "no action" 0

# --- The version and the usage screen asked for, typed in Command Prompt -------------------------
# Answered only where no file of the request's name is there; such a file is redated instead.
in_cmd() { # folder, command tail as typed after the program's name
    status=0
    (cd "$1" && TZ=UTC LC_ALL=C "$wine_run" cmd /c "Z:${korvane//\//\\} $2") \
        >"$scratch/out" 2>"$scratch/err" || status=$?
}
new_folder
in_cmd "$folder" "/?"
expect_output "/?" "" "${usage[@]}"
expect_status "/?" 0
in_cmd "$folder" "--help"
expect_output "--help" "" "${usage[@]}"
expect_status "--help" 0
in_cmd "$folder" "--version"
[ "$(cat "$scratch/out")" = "Korvane 1.0" ] || fail "--version: output $(cat "$scratch/out")"
expect_status "--version" 0
put "$fixtures/INFOZIP.ZIP" "$folder/--HELP.ZIP"
put "$fixtures/INFOZIP.ZIP" "$folder/.ZIP"
for request in --help /?; do
    in_cmd "$folder" "$request"
    name=--HELP.ZIP
    [ "$request" = --help ] || name=.ZIP
    expect_output "$request beside $name" "$(stamped "$at" "$name")"
    expect_stamp "$request beside $name" "$folder/$name" "$newest_utc"
done

# --- A whole tree ------------------------------------------------------------------------------
# One "/S" run redates a tree ten folders deep with long names, each archive reached from its own
# folder though its path is far past 64 characters; a hidden and a system folder are passed over
# as hidden and system files are, and a link to a folder (a Linux link, which wine lists as a
# reparse point) is not followed, so the walk never loops. Lines longer than the screen's 80
# columns are cut there, but for the last, which runs on below.
# Wine makes a short name from the long one alone, so each folder's is read where a folder of
# that name is made alone, in a path short enough for Command Prompt.
new_folder
names=$folder
for depth in 1 2 3 4 5 6 7 8 9 10; do
    mkdir "$names/deep folder with a long name $depth"
done
listed=$(cd "$names" && "$wine_run" cmd /c dir /x 2>/dev/null | tr -d '\r')
new_folder
tree=$folder
put "$fixtures/INFOZIP.ZIP" "$tree/TOP.ZIP"
lines=("$(stamped "$at" TOP.ZIP)")
deep=()
shown=$at
path=$tree
for depth in 1 2 3 4 5 6 7 8 9 10; do
    name="deep folder with a long name $depth"
    mkdir "$path/$name"
    shown="$shown$(sed -n "s/.*<DIR>  *\([^ ]*\)  *$name\$/\1/p" <<<"$listed")\\"
    path="$path/$name"
    put "$fixtures/INFOZIP.ZIP" "$path/ARCHIVE.ZIP"
    deep+=("$path/ARCHIVE.ZIP")
    line=$(stamped "$shown" ARCHIVE.ZIP)
    lines+=("${line:0:80}")
done
lines+=("${line:80}")
[ ${#shown} -gt 64 ] || fail "tree: the deepest folder's path is only ${#shown} characters"
mkdir "$tree/HIDDEN" "$tree/SYSTEM"
put "$fixtures/INFOZIP.ZIP" "$tree/HIDDEN/HIDDEN.ZIP"
put "$fixtures/INFOZIP.ZIP" "$tree/SYSTEM/SYSTEM.ZIP"
ln -s "$tree" "$tree/LOOP"
set_attribute "$tree" HIDDEN +h
set_attribute "$tree" SYSTEM +s
before=$(contents "$tree")
run "$tree" '*.zip' /s
expect_output "tree" "${lines[@]}"
expect_status "tree" 0
for file in "$tree/TOP.ZIP" "${deep[@]}"; do
    expect_stamp "tree" "$file" "$newest_utc"
done
for file in HIDDEN/HIDDEN.ZIP SYSTEM/SYSTEM.ZIP; do
    expect_stamp "tree" "$tree/$file" "$old"
done
[ "$(contents "$tree")" = "$before" ] || fail "tree: a file's bytes changed"

# --- A name in quotes, as Tab completes it in Command Prompt ------------------------------------
# Typed in a batch file, so that the line reaches the program as Command Prompt hands it on.
new_folder
put "$fixtures/INFOZIP.ZIP" "$folder/my archive.zip"
printf '@echo off\r\nZ:%s "my archive.zip" /R\r\n' "${korvane//\//\\}" >"$folder/QUOTED.BAT"
status=0
(cd "$folder" && TZ=UTC LC_ALL=C "$wine_run" cmd /c QUOTED.BAT) >"$scratch/out" 2>"$scratch/err" ||
    status=$?
expect_output "quoted name" "Stamped ${at}MY ARCHIVE.ZIP$newest"
expect_status "quoted name" 0
expect_stamp "quoted name" "$folder/my archive.zip" "$newest_utc"

# --- Stamps by the zone's own rules ------------------------------------------------------------
# Central European time, with a locale that writes the day first: summer time, the hour that
# occurs twice as it ends (the earlier is meant) and the one that never occurs as it begins
# (read as winter time).
new_folder
put "$fixtures/INFOZIP.ZIP" "$folder/INFOZIP.ZIP"
for name in SKIPPED.ZIP SUMMER.ZIP TWICE.ZIP; do
    put "$edges/$name" "$folder/$name"
done
zone=Europe/Berlin locale=de_DE.UTF-8 run "$folder" '*.ZIP'
expect_output "zone" \
    "$(stamped "$at" INFOZIP.ZIP)" \
    "$(stamped "$at" SKIPPED.ZIP '03-26-23 02:30:00')" \
    "$(stamped "$at" SUMMER.ZIP '07-01-23 12:00:00')" \
    "$(stamped "$at" TWICE.ZIP '10-29-23 02:30:00')"
expect_stamp "zone" "$folder/INFOZIP.ZIP" "$(date -u -d '2023-11-02 17:45:12' +%s)"
expect_stamp "zone" "$folder/SKIPPED.ZIP" "$(date -u -d '2023-03-26 01:30:00' +%s)"
expect_stamp "zone" "$folder/SUMMER.ZIP" "$(date -u -d '2023-07-01 10:00:00' +%s)"
expect_stamp "zone" "$folder/TWICE.ZIP" "$(date -u -d '2023-10-29 00:30:00' +%s)"

# A zone the system keeps no yearly rules for (wine has none for Greenland's since 2023): the
# stamp is still by the zone's offset, never by universal time.
new_folder
put "$fixtures/INFOZIP.ZIP" "$folder/INFOZIP.ZIP"
zone=America/Nuuk run "$folder" INFOZIP.ZIP
expect_output "no yearly rules" "$(stamped "$at" INFOZIP.ZIP)"
expect_stamp "no yearly rules" "$folder/INFOZIP.ZIP" "$(date -u -d '2023-11-02 20:45:12' +%s)"

# The turn of a year whose rules moved the zone: Samoa's 2012 began a day ahead of universal
# time, while it was still 2011 there.
new_folder
put "$edges/NEWYEAR.ZIP" "$folder/NEWYEAR.ZIP"
zone=Pacific/Apia run "$folder" NEWYEAR.ZIP
expect_output "the turn of the year" "$(stamped "$at" NEWYEAR.ZIP '01-01-12 02:00:00')"
expect_stamp "the turn of the year" "$folder/NEWYEAR.ZIP" "$(date -u -d '2011-12-31 12:00:00' +%s)"

# The host tests' local-time cases, in each of their zones.
for zone in Pacific/Apia America/New_York Asia/Tokyo America/Nuuk; do
    TZ=$zone "$wine_run" "$host_tests" --gtest_filter='HostClock.*' >"$scratch/out" 2>&1 ||
        true
    grep -q '^\[  PASSED  \] 1 test' "$scratch/out" && ! grep -q SKIPPED "$scratch/out" ||
        fail "local time in $zone: $(grep -A3 Failure "$scratch/out" | tr '\n' ' ')"
done
zone=
# --- Stamps that are answered and not kept ------------------------------------------------------
# A folder seen through a FUSE mount (forgetful-fs.py) on which a change of the last-write time
# that leaves the access time alone is answered and not made ("alone"), or no change of times is
# made at all ("every"): "Stamped" is shown only where the file's date moved. The mount unmounts
# itself after a minute, so a run that hangs on it ends.
forgetful() { # mode, folder, mount
    /usr/bin/python3 -W ignore "$source/tests/run/forgetful-fs.py" "$@" 60 \
        </dev/null >"$scratch/mount" 2>&1 &
    mounts+=("$3")
    for _ in $(seq 100); do
        ! mountpoint -q "$3" || return 0
        sleep 0.1
    done
    echo "skipped the forgetful mount, which failed: $(cat "$scratch/mount")"
    return 1
}
if [ ! -w /dev/fuse ] || ! command -v fusermount >/dev/null ||
    ! /usr/bin/python3 -c 'import fusepy' 2>/dev/null; then
    echo "skipped the forgetful mount: no usable /dev/fuse, fusermount or python3-fusepy"
else
    for c in "alone $newest_utc" "every $old"; do
        read -r mode stamp <<<"$c"
        new_folder
        mkdir "$folder/REAL" "$folder/MNT"
        put "$fixtures/INFOZIP.ZIP" "$folder/REAL/A.ZIP"
        before=$(contents "$folder/REAL")
        forgetful "$mode" "$folder/REAL" "$folder/MNT" || break
        run "$folder/MNT" '*.ZIP'
        fusermount -u -z "$folder/MNT" || true
        wait
        if [ "$mode" = alone ]; then
            expect_output "forgetful, $mode" "$(stamped "${at}MNT\\" A.ZIP)"
        else
            expect_output "forgetful, $mode" "Could not stamp ${at}MNT\\A.ZIP $newest"
        fi
        expect_stamp "forgetful, $mode" "$folder/REAL/A.ZIP" "$stamp"
        [ "$(contents "$folder/REAL")" = "$before" ] || fail "forgetful, $mode: a file's bytes changed"
    done
fi

# --- The date order of the user's locale ---------------------------------------------------------
# Wine takes the user's locale from LC_ALL as a program starts; the host tests' case then
# compares the order the host gives with the one each locale writes its short dates in.
while read -r locale order; do
    KORVANE_EXPECTED_DATE_ORDER=$order LC_ALL=$locale "$wine_run" "$host_tests" \
        --gtest_filter='HostDateOrder.*' >"$scratch/out" 2>&1 || true
    grep -q '^\[  PASSED  \] 1 test' "$scratch/out" && ! grep -q SKIPPED "$scratch/out" ||
        fail "date order in $locale: $(grep -A3 Failure "$scratch/out" | tr '\n' ' ')"
done <<'LOCALES'
en_US.UTF-8 0
C 0
en_GB.UTF-8 1
de_DE.UTF-8 1
sv_SE.UTF-8 2
ja_JP.UTF-8 2
LOCALES

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
