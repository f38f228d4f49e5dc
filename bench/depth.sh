#!/usr/bin/env bash
# How deep the program's calls run: not a test, and not run by CI. Takes a korvane binary (built
# with symbols, e.g. by the default preset), makes a folder of three small ZIP archives, runs a
# wildcard redate of it under gdb on a terminal (so the output goes out as it does to a user, a
# write a line) and prints the backtrace, and the number of frames from main, at two moments:
#
#   read   the first system call that reads an archive's bytes: a read or pread64 on a descriptor
#          of an archive, or, when the reads go through io_uring, the first io_uring_enter after
#          the first look (fstat) at an archive the ring opened: the read is queued right after
#          that look, and that enter is the submission that carries it;
#   write  the first write that carries the first archive's name: its report line.
#
# Both are caught as system calls (gdb's catch syscall), so the measure does not depend on what
# the program's functions are called. "frames" counts every frame gdb shows between the system
# call and main, inlined ones too, main itself left out; "calls" leaves the inlined ones out.
#
#   bash bench/depth.sh path/to/korvane [--no-ring]
#
# --no-ring makes the kernel's io_uring_setup fail for the run (its result set to ENOSYS), so the
# program reads the plain way.
set -euo pipefail
korvane="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
ring=1
[ "${2:-}" = "--no-ring" ] && ring=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder"
for n in 1 2 3; do
    printf 'entry %d\n' "$n" >"$work/E$n.TXT"
    (cd "$work" && zip -q -X "folder/ARCHIVE$n.ZIP" "E$n.TXT")
done

cat >"$work/depth.py" <<EOF
import os
import gdb

RING = $ring
NAME = b"ARCHIVE1.ZIP"
OUT = open("$work/report.txt", "w")
seen = {"looked": False, "read": False, "write": False}


def archive_fd(fd):
    try:
        link = os.readlink(f"/proc/{gdb.selected_inferior().pid}/fd/{fd}")
    except OSError:
        return False
    return link.upper().endswith(".ZIP")


def trace(moment):
    frame, names, calls = gdb.newest_frame(), [], 0
    while frame is not None:
        inlined = frame.type() == gdb.INLINE_FRAME
        names.append((frame.name() or "??") + (" (inlined)" if inlined else ""))
        if frame.name() == "main":
            break
        calls += not inlined
        frame = frame.older()
    OUT.write(f"{moment}: {len(names) - 1} frames from main, {calls} calls\n")
    for number, name in enumerate(names):
        OUT.write(f"  #{number} {name}\n")
    OUT.flush()


def register(name):
    return int(gdb.parse_and_eval(f"(long) \${name}"))


def stopped(event):
    if not isinstance(event, gdb.BreakpointEvent):
        return
    number, entering = register("orig_rax"), register("rax") == -38  # -ENOSYS on entry
    fd = register("rdi")
    if number == 425 and not entering and not RING:  # io_uring_setup: refused
        gdb.execute("set \$rax = -38")
    elif not entering:
        pass
    elif number in (0, 17) and not seen["read"] and archive_fd(fd):  # read, pread64
        seen["read"] = True
        trace("read")
    elif number in (5, 262, 332) and archive_fd(fd):  # fstat, newfstatat, statx
        seen["looked"] = True
    elif number == 426 and seen["looked"] and not seen["read"]:  # io_uring_enter
        seen["read"] = True
        trace("read (the io_uring submission)")
    elif number == 1 and not seen["write"]:
        count = register("rdx")
        data = gdb.selected_inferior().read_memory(register("rsi"), count).tobytes()
        if NAME in data.upper():
            seen["write"] = True
            trace("write")


gdb.events.stop.connect(stopped)
EOF

cat >"$work/depth.gdb" <<EOF
set pagination off
set confirm off
source $work/depth.py
catch syscall read pread64 fstat newfstatat statx io_uring_enter io_uring_setup write
commands
silent
continue
end
run '*.ZIP'
EOF

# A terminal for the run, so that the program writes its lines as it does to a user's screen.
(cd "$work/folder" && script -qec "gdb -q -batch -nx -x '$work/depth.gdb' '$korvane'" /dev/null \
    >"$work/gdb.log" 2>&1) || true
if [ ! -s "$work/report.txt" ]; then
    echo "nothing caught; gdb said:" >&2
    cat "$work/gdb.log" >&2
    exit 1
fi
cat "$work/report.txt"
for moment in read write; do
    grep -q "^$moment" "$work/report.txt" || echo "$moment: not caught"
done
