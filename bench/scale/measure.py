#!/usr/bin/env python3
"""Times a wildcard redate by korvane against the system's python script (zipfile and os.utime),
the floor program (floor.cpp: the least a program can do for the job), its io_uring form where
given (floor-ring.cpp) and Info-ZIP's zip -o, over the folders that generate.py made; then counts korvane's system calls and user-space
instructions per archive, and measures the archive of many entries: time, peak memory and
system calls.

Runs are paired: every round runs each tool once, in an order that turns from round to round,
and ratios are taken within a round; medians are quoted. Every run starts from the same sentinel
stamps, and each tool's stamps are checked against expected.txt, so a fast but wrong run shows.
A cold round drops the page cache before each run (root only; said so when it can't).
"""
import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SENTINEL = 1_000_000_000  # 2001-09-09: a stamp no generated archive expects
DROP_CACHES = "/proc/sys/vm/drop_caches"


def read_expected(path):
    with open(path) as listing:
        return {name: int(seconds) for name, seconds in (line.split() for line in listing)}


def reset_stamps(folder, names):
    for name in names:
        os.utime(os.path.join(folder, name), (SENTINEL, SENTINEL))


def wrong_stamps(folder, expected):
    return sum(1 for name, seconds in expected.items()
               if int(os.stat(os.path.join(folder, name)).st_mtime) != seconds)


def can_drop_caches():
    return os.geteuid() == 0 and os.access(DROP_CACHES, os.W_OK)


def drop_caches():
    os.sync()
    with open(DROP_CACHES, "w") as control:
        control.write("3\n")


class Tool:
    def __init__(self, label, command):
        self.label = label
        self.command = command  # a function of the folder
        self.times = []
        self.wrong = 0


def korvane_tool(label, korvane, spec="*.ZIP"):
    def command(folder):
        subprocess.run([korvane, spec], cwd=folder, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return Tool(label, command)


def python_tool(python, script):
    def command(folder):
        subprocess.run([python, script, folder], check=True)
    return Tool(f"{python} redate.py", command)


def floor_tool(floor, label="floor"):
    def command(folder):
        subprocess.run([floor, folder], check=True)
    return Tool(label, command)


def zip_tool(names):
    def command(folder):
        for name in names:
            subprocess.run(["zip", "-oq", name], cwd=folder, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, check=False)
    return Tool("zip -o, each archive", command)


def rounds(tools, folder, expected, count, cold):
    """Runs every tool once per round, each from sentinel stamps (and a dropped cache)."""
    for number in range(count):
        turn = number % len(tools)
        for tool in tools[turn:] + tools[:turn]:
            reset_stamps(folder, expected)
            if cold:
                drop_caches()
            start = time.perf_counter()
            tool.command(folder)
            tool.times.append(time.perf_counter() - start)
            tool.wrong = max(tool.wrong, wrong_stamps(folder, expected))


def median_ratio(slow, fast):
    return statistics.median(s / f for s, f in zip(slow.times, fast.times))


def report(title, tools, archives, ratios, unit="archive"):
    print(title)
    for tool in tools:
        median = statistics.median(tool.times)
        print(f"  {tool.label:34s} median {median:8.3f} s  {median / archives * 1e6:8.2f} us/{unit}"
              f"  (of {len(tool.times)}: {min(tool.times):.3f} to {max(tool.times):.3f})"
              f"  stamps wrong: {tool.wrong}")
    for slow, fast in ratios:
        print(f"  {slow.label} / {fast.label}: {median_ratio(slow, fast):.2f}"
              " (median of the rounds' ratios)")


def system_calls(command, cwd):
    """Total system calls of one run and the busiest ones, from strace -f -c."""
    with tempfile.NamedTemporaryFile("r") as out:
        subprocess.run(["strace", "-f", "-c", "-o", out.name] + command, cwd=cwd,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=False)
        rows, total = [], 0
        for line in out.read().splitlines():
            fields = line.split()
            if len(fields) >= 5 and fields[-1] == "total":
                total = int(fields[3])
            elif len(fields) >= 5 and fields[0][0].isdigit() and fields[3].isdigit():
                rows.append((int(fields[3]), fields[-1]))
        rows.sort(reverse=True)
        return total, rows


def print_system_calls(label, command, cwd, count, unit):
    if shutil.which("strace") is None:
        print(f"  {label}: strace is not installed")
        return
    total, rows = system_calls(command, cwd)
    print(f"  {label}: {total} system calls, {total / count:.2f} per {unit}")
    print("    " + ", ".join(f"{name} {calls}" for calls, name in rows[:8]))


# Functions whose inclusive cost is a part of its own: the report line's rendering, and the
# reading of the directory's listing.
PARTS = {"the report line (EmitLine)": r"korvane::EmitLine\(",
         "the listing (StoreListing)": r"korvane::\(anonymous namespace\)::StoreListing\("}


def instructions(command, cwd):
    """User-space instructions of one run under callgrind: the total and the parts."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + command,
                       cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100",
                                    out], capture_output=True, text=True, check=False).stdout
    total = 0
    parts = dict.fromkeys(PARTS, 0)
    for line in annotated.splitlines():
        match = re.match(r"\s*([\d,]+)\s", line)
        if not match:
            continue
        count = int(match.group(1).replace(",", ""))
        if "PROGRAM TOTALS" in line:
            total = count
        for part, pattern in PARTS.items():
            if re.search(pattern, line):
                parts[part] = max(parts[part], count)
    return total, parts


def print_instructions(label, command, cwd, archives):
    if shutil.which("valgrind") is None or shutil.which("callgrind_annotate") is None:
        print(f"  {label}: valgrind is not installed")
        return
    total, parts = instructions(command, cwd)
    print(f"  {label}: {total / archives:,.0f} user-space instructions per archive")
    rest = total
    for part, count in parts.items():
        if count:
            print(f"    {part}: {count / archives:,.0f} per archive")
            rest -= count
    if any(parts.values()):
        print(f"    everything else: {rest / archives:,.0f} per archive")


def peak_memory_kb(command, cwd):
    with tempfile.NamedTemporaryFile("r") as out:
        subprocess.run(["/usr/bin/time", "-v", "-o", out.name] + command, cwd=cwd,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=False)
        match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", out.read())
        return int(match.group(1))


def machine():
    model = ""
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{model}, {os.cpu_count()} cores, Linux {platform.release()}"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("root", help="the directory generate.py filled")
    parser.add_argument("korvane", help="the korvane binary to measure")
    parser.add_argument("floor", help="the floor program, built from floor.cpp")
    parser.add_argument("--plain", help="a korvane built without io_uring, measured beside it")
    parser.add_argument("--ring-floor", help="the floor's io_uring form, built from floor-ring.cpp")
    parser.add_argument("--python", default="/usr/bin/python3", help="the python to compare with")
    parser.add_argument("--rounds", type=int, default=11, help="warm rounds")
    parser.add_argument("--cold-rounds", type=int, default=5, help="cold rounds")
    parser.add_argument("--zip-rounds", type=int, default=3, help="rounds with zip -o")
    args = parser.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(args.root, "folder")
    small = os.path.join(args.root, "small")
    big = os.path.join(args.root, "big")
    expected = read_expected(os.path.join(args.root, "expected.txt"))
    small_expected = read_expected(os.path.join(args.root, "small-expected.txt"))
    big_expected = read_expected(os.path.join(args.root, "big-expected.txt"))
    with open(os.path.join(args.root, "sizes.txt")) as sizes:
        archives, entries_each, big_entries, small_archives = (
            int(field) for field in sizes.read().split())
    if shutil.which("zip") is None:
        sys.exit("zip is not installed")
    print(f"machine: {machine()}")
    print(f"folder: {archives} archives of {entries_each} entries; small folder: {small_archives}")

    def main_tools():
        tools = [korvane_tool("korvane *.ZIP", args.korvane),
                 python_tool(args.python, os.path.join(here, "redate.py")),
                 floor_tool(args.floor)]
        if args.plain:
            tools.append(korvane_tool("korvane *.ZIP, without io_uring", args.plain))
        if args.ring_floor:
            tools.append(floor_tool(args.ring_floor, "floor, io_uring batches"))
        return tools

    def ratios(tools):
        pairs = [(tools[1], tools[0]), (tools[0], tools[2]), (tools[1], tools[2])]
        if args.plain:
            pairs += [(tools[1], tools[3]), (tools[3], tools[2])]
        if args.ring_floor:
            pairs += [(tools[1], tools[-1]), (tools[0], tools[-1])]
        return pairs

    warm = main_tools()
    rounds(warm, folder, expected, args.rounds, cold=False)
    report(f"warm, {args.rounds} rounds:", warm, archives, ratios(warm))
    if can_drop_caches():
        cold = main_tools()
        rounds(cold, folder, expected, args.cold_rounds, cold=True)
        report(f"cold (page cache dropped before each run), {args.cold_rounds} rounds:", cold,
               archives, ratios(cold))
    else:
        print("cold: not measured, the page cache can be dropped only by root")

    small_tools = [korvane_tool("korvane *.ZIP", args.korvane), zip_tool(sorted(small_expected))]
    rounds(small_tools, small, small_expected, args.zip_rounds, cold=False)
    report(f"small folder, warm, {args.zip_rounds} rounds:", small_tools, small_archives,
           [(small_tools[1], small_tools[0])])

    print("system calls over the folder:")
    print_system_calls("korvane", [args.korvane, "*.ZIP"], folder, archives, "archive")
    if args.plain:
        print_system_calls("korvane without io_uring", [args.plain, "*.ZIP"], folder, archives,
                           "archive")
    print_system_calls("floor", [args.floor, folder], folder, archives, "archive")
    if args.ring_floor:
        print_system_calls("floor, io_uring batches", [args.ring_floor, folder], folder, archives,
                           "archive")
    print("instructions over the folder (callgrind):")
    print_instructions("korvane", [args.korvane, "*.ZIP"], folder, archives)
    if args.plain:
        print_instructions("korvane without io_uring", [args.plain, "*.ZIP"], folder, archives)
    print_instructions("floor", [args.floor, folder], folder, archives)
    if args.ring_floor:
        print_instructions("floor, io_uring batches", [args.ring_floor, folder], folder, archives)

    print(f"big archive: {big_entries} entries")
    big_tool = korvane_tool("korvane BIG.ZIP", args.korvane, "BIG.ZIP")
    rounds([big_tool], big, big_expected, 3, cold=False)
    report("  warm, 3 runs:", [big_tool], big_entries, [], "entry")
    if os.path.exists("/usr/bin/time"):
        print(f"  peak memory: {peak_memory_kb([args.korvane, 'BIG.ZIP'], big) / 1024:.2f} MB"
              " (/usr/bin/time -v)")
    else:
        print("  peak memory: not measured, /usr/bin/time is not installed")
    print_system_calls("korvane BIG.ZIP", [args.korvane, "BIG.ZIP"], big, big_entries, "entry")


if __name__ == "__main__":
    main()
