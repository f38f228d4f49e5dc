#!/usr/bin/env python3
"""Times a wildcard redate by korvane against python's zipfile and Info-ZIP's zip -o over the
folder that generate.py made, then measures korvane on the archive of many entries: peak
memory and system calls per entry. Each tool's stamps are checked against expected.txt, so a
fast but wrong run shows as wrong.
"""
import argparse
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

SENTINEL = 1_000_000_000  # 2001-09-09: a stamp no generated archive expects


def read_expected(path):
    with open(path) as listing:
        return {name: int(seconds) for name, seconds in (line.split() for line in listing)}


def reset_stamps(folder, names):
    for name in names:
        os.utime(os.path.join(folder, name), (SENTINEL, SENTINEL))


def wrong_stamps(folder, expected):
    return sum(1 for name, seconds in expected.items()
               if int(os.stat(os.path.join(folder, name)).st_mtime) != seconds)


def timed(command, cwd, folder, expected, repeats):
    """Best wall time of repeats runs, each from sentinel stamps; and the stamps left wrong."""
    best = None
    for _ in range(repeats):
        reset_stamps(folder, expected)
        start = time.perf_counter()
        command(cwd)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, wrong_stamps(folder, expected)


def run_korvane(korvane, spec):
    def command(cwd):
        subprocess.run([korvane, spec], cwd=cwd, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return command


def run_python(script):
    def command(cwd):
        subprocess.run([sys.executable, script, cwd], check=True)
    return command


def run_zip(folder, names):
    def command(cwd):
        for name in names:
            subprocess.run(["zip", "-oq", name], cwd=cwd, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, check=False)
    return command


def peak_memory_kb(korvane, cwd, spec):
    if os.path.exists("/usr/bin/time"):
        with tempfile.NamedTemporaryFile("r") as report:
            subprocess.run(["/usr/bin/time", "-v", "-o", report.name, korvane, spec], cwd=cwd,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=False)
            match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", report.read())
            return int(match.group(1)), "/usr/bin/time -v"
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    subprocess.run([korvane, spec], cwd=cwd, stdout=subprocess.DEVNULL, check=False)
    return max(before, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss), "getrusage"


def system_calls(korvane, cwd, spec):
    """Total system calls of one run and the busiest ones, from strace -f -c."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["strace", "-f", "-c", "-o", report.name, korvane, spec], cwd=cwd,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=False)
        rows = []
        total = 0
        for line in report.read().splitlines():
            fields = line.split()
            if len(fields) >= 5 and fields[-1] == "total":
                total = int(fields[3])
            elif len(fields) >= 5 and fields[0][0].isdigit() and fields[3].isdigit():
                rows.append((int(fields[3]), fields[-1]))
        rows.sort(reverse=True)
        return total, rows[:6]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("root", help="the directory generate.py filled")
    parser.add_argument("korvane", help="the korvane binary to measure")
    parser.add_argument("--repeats", type=int, default=3, help="runs of korvane and python")
    parser.add_argument("--zip-repeats", type=int, default=1, help="runs of zip -o")
    args = parser.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(args.root, "folder")
    big = os.path.join(args.root, "big")
    expected = read_expected(os.path.join(args.root, "expected.txt"))
    big_expected = read_expected(os.path.join(args.root, "big-expected.txt"))
    names = sorted(expected)
    with open(os.path.join(args.root, "sizes.txt")) as sizes:
        _, entries_each, big_entries = (int(field) for field in sizes.read().split())
    if shutil.which("zip") is None:
        sys.exit("zip is not installed")

    print(f"folder: {len(names)} archives of {entries_each} entries")
    korvane_time, korvane_wrong = timed(run_korvane(args.korvane, "*.ZIP"), folder, folder,
                                        expected, args.repeats)
    python_time, python_wrong = timed(run_python(os.path.join(here, "redate.py")), folder,
                                      folder, expected, args.repeats)
    zip_time, zip_wrong = timed(run_zip(folder, names), folder, folder, expected,
                                args.zip_repeats)
    for label, seconds, wrong in (("korvane *.ZIP", korvane_time, korvane_wrong),
                                  ("python3 redate.py", python_time, python_wrong),
                                  ("zip -o, each archive", zip_time, zip_wrong)):
        print(f"  {label:22s} {seconds:9.3f} s   stamps wrong: {wrong}")
    print(f"  ratio python / korvane {python_time / korvane_time:9.1f}   (target >= 5)")
    print(f"  ratio zip -o / korvane {zip_time / korvane_time:9.1f}   (target >= 20)")

    calls, busiest = system_calls(args.korvane, folder, "*.ZIP")
    entries = len(names) * entries_each
    print(f"  system calls: {calls}, {calls / entries:.2f} per entry, "
          f"{calls / len(names):.1f} per archive")
    print("    busiest: " + ", ".join(f"{name} {count}" for count, name in busiest))

    print(f"big archive: {big_entries} entries")
    reset_stamps(big, big_expected)
    start = time.perf_counter()
    run_korvane(args.korvane, "BIG.ZIP")(big)
    print(f"  korvane BIG.ZIP        {time.perf_counter() - start:9.3f} s   "
          f"stamps wrong: {wrong_stamps(big, big_expected)}")
    peak, how = peak_memory_kb(args.korvane, big, "BIG.ZIP")
    print(f"  peak memory            {peak / 1024:9.2f} MB   ({how}; target < 8 MB)")
    calls, busiest = system_calls(args.korvane, big, "BIG.ZIP")
    print(f"  system calls: {calls}, {calls / big_entries:.3f} per entry   (target <= 3)")
    print("    busiest: " + ", ".join(f"{name} {count}" for count, name in busiest))


if __name__ == "__main__":
    main()
