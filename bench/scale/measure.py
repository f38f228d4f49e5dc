#!/usr/bin/python3
"""Times a wildcard redate by korvane against the system's python script (zipfile and os.utime)
and the floor programs (floor.cpp: the least a program can do for the job; floor-ring.cpp: the
same with io_uring), over each shape of collection generate.py made; for the shape "list", also
korvane given every archive by name, as the shell's `korvane ./*.ZIP` hands them over, against
its own wildcard over the same folder. Where FUSE can run, the shape "slow" is measured through
slow-fs.py, a passthrough that waits 5 ms for every read. For the shape "formats", korvane alone
redates each kind's folder (ZIP, LZH, ARJ, ZOO: the same entries in each), in the same rounds, and
each kind's time is set against the ZIP folder's.

Runs are paired: every round runs each tool once, in an order that turns from round to round,
and ratios are taken within a round; medians are quoted. Every run starts from the same sentinel
stamps, and after it each tool's stamps are checked against SHAPE.expected, so a fast but wrong
run shows. A cold run drops the page cache before it starts (root only; said so when it can't).
After the timed rounds each tool runs once more under /usr/bin/time for its peak memory
(maximum resident set size) and once under strace -f -c for its system calls.
"""
import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SENTINEL = 1_000_000_000  # 2001-09-09: a stamp no generated archive expects
DROP_CACHES = "/proc/sys/vm/drop_caches"
PYTHON = "/usr/bin/python3"  # the system's own, which alone imports fusepy
HERE = os.path.dirname(os.path.abspath(__file__))
SHAPES = ["small", "stored", "streamed", "many", "widest", "crowd", "list", "slow", "formats"]
# The folders of the formats shape, and the extension korvane's wildcard names in each.
FORMAT_KINDS = {"zip": "ZIP", "lzh2": "LZH", "lzh1": "LZH", "lzh0": "LZH", "arj": "ARJ",
                "zoo": "ZOO"}
FOLDERS = {"list": "small"}  # the shell's list is measured over the small folder


def read_expected(path):
    with open(path) as listing:
        return {name: int(seconds) for name, seconds in (line.split() for line in listing)}


def reset_stamps(folder, names):
    for name in names:
        os.utime(os.path.join(folder, name), (SENTINEL, SENTINEL))


def wrong_stamps(folders, expected):
    return sum(1 for name, seconds in expected.items()
               if any(int(os.stat(os.path.join(folder, name)).st_mtime) != seconds
                      for folder in folders))


def can_drop_caches():
    return os.geteuid() == 0 and os.access(DROP_CACHES, os.W_OK)


def drop_caches():
    os.sync()
    with open(DROP_CACHES, "w") as control:
        control.write("3\n")


class Tool:
    """A command run in a folder of archives: from sentinel stamps each time, its stamps then
    checked against what each archive expects, in every view of the folder."""

    def __init__(self, label, argv, cwd, expected, views=None):
        self.label = label
        self.argv = argv
        self.cwd = cwd
        self.expected = expected
        self.views = views or [cwd]
        self.times = []
        self.wrong = 0
        self.calls = None  # system calls of one run
        self.peak = None  # peak resident set of one run, in kB

    def run(self):
        """Runs once; gives the wall time."""
        start = time.perf_counter()
        subprocess.run(self.argv, cwd=self.cwd, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        return time.perf_counter() - start


def tools_for(shape, folder, views, expected, args):
    def tool(label, argv):
        return Tool(label, argv, folder, expected, views)

    tools = [tool("korvane", [args.korvane, "*.ZIP"])]
    for label, path in args.other:
        tools.append(tool(label, [path, "*.ZIP"]))
    if shape == "list":
        names = sorted(name for name in os.listdir(folder) if name.upper().endswith(".ZIP"))
        listed = [args.korvane] + ["./" + name for name in names]
        tools.append(tool("korvane, shell's list", listed))
    tools.append(tool("python", [PYTHON, os.path.join(HERE, "redate.py"), folder]))
    tools.append(tool("floor", [args.floor, folder]))
    if args.ring_floor:
        tools.append(tool("floor-ring", [args.ring_floor, folder]))
    return tools


def rounds(tools, count, cold):
    """Runs every tool once per round, each from sentinel stamps (and a dropped cache)."""
    times = [[] for _ in tools]
    for number in range(count):
        turn = number % len(tools)
        order = list(range(len(tools)))
        for index in order[turn:] + order[:turn]:
            tool = tools[index]
            reset_stamps(tool.cwd, tool.expected)
            if cold:
                drop_caches()
            times[index].append(tool.run())
            tool.wrong = max(tool.wrong, wrong_stamps(tool.views, tool.expected))
    return times


def median_ratio(slow, fast):
    return statistics.median(s / f for s, f in zip(slow, fast))


def system_calls(tool):
    """Total system calls of one run, and the busiest ones, from strace -f -c."""
    with tempfile.NamedTemporaryFile("r") as out:
        subprocess.run(["strace", "-f", "-c", "-o", out.name] + tool.argv, cwd=tool.cwd,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        rows, total = [], 0
        for line in out.read().splitlines():
            fields = line.split()
            if len(fields) >= 5 and fields[-1] == "total":
                total = int(fields[3])
            elif len(fields) >= 5 and fields[0][0].isdigit() and fields[3].isdigit():
                rows.append((int(fields[3]), fields[-1]))
        rows.sort(reverse=True)
        return total, rows


def peak_memory(tool):
    """The maximum resident set size of one run in kB, from /usr/bin/time: the process that
    starts the tool is a small one, so what it held before the tool started does not count."""
    with tempfile.NamedTemporaryFile("r") as out:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out.name] + tool.argv, cwd=tool.cwd,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        return int(out.read().split()[-1])


class Mount:
    """The slow passthrough over a folder, mounted for the measurement and unmounted after."""

    def __init__(self, backing, mount, milliseconds):
        self.mount = mount
        os.makedirs(mount, exist_ok=True)
        self.daemon = subprocess.Popen([PYTHON, os.path.join(HERE, "slow-fs.py"), backing, mount,
                                        str(milliseconds)], stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.ismount(mount):
            if self.daemon.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the slow passthrough did not mount")
            time.sleep(0.05)

    def close(self):
        subprocess.run(["fusermount", "-u", self.mount], check=False)
        try:
            self.daemon.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.daemon.kill()


def why_no_fuse():
    if not os.path.exists("/dev/fuse"):
        return "/dev/fuse is missing"
    if shutil.which("fusermount") is None:
        return "fusermount is not installed"
    if subprocess.run([PYTHON, "-c", "import fusepy"], capture_output=True).returncode != 0:
        return f"{PYTHON} can't import fusepy (Debian's python3-fusepy)"
    return None


class Result:
    """One shape's measurement, for the summary table."""

    def __init__(self, shape, archives, tools, others):
        self.shape = shape
        self.others = others  # other korvane builds: the tools after the first
        self.archives = archives
        self.tools = tools
        self.phases = {}  # "warm"/"cold": each tool's times, in the order of tools


def checked_run(tool, run):
    """One more run of the tool from sentinel stamps, by run(tool); its stamps are checked."""
    reset_stamps(tool.cwd, tool.expected)
    value = run(tool)
    tool.wrong = max(tool.wrong, wrong_stamps(tool.views, tool.expected))
    return value


def time_phases(tools, args):
    """The warm rounds and, as root, the cold ones: each tool's times by phase."""
    phases = {}
    for phase, count in (("warm", args.rounds), ("cold", args.cold_rounds)):
        if phase == "cold" and not can_drop_caches():
            print("  cold: not measured, the page cache can be dropped only by root")
            continue
        if count <= 0:
            continue
        phases[phase] = times = rounds(tools, count, phase == "cold")
        print(f"  {phase}, {count} rounds:")
        for tool, tool_times in zip(tools, times):
            median = statistics.median(tool_times)
            print(f"    {tool.label:22s} median {median:8.3f} s"
                  f" {median / len(tool.expected) * 1e6:9.1f} us/archive"
                  f"  (of {len(tool_times)}: {min(tool_times):.3f} to {max(tool_times):.3f})")
    return phases


def measure_tools(shape, tools, args):
    result = Result(shape, len(tools[0].expected), tools, len(args.other))
    result.phases = time_phases(tools, args)
    for tool in tools:
        if os.path.exists("/usr/bin/time"):
            tool.peak = checked_run(tool, peak_memory)
        if shutil.which("strace") is not None and not args.no_strace:
            tool.calls = checked_run(tool, system_calls)
    for tool in tools:
        line = f"    {tool.label:22s} stamps wrong after a run: {tool.wrong}"
        if tool.peak:
            line += f"; peak memory {tool.peak / 1024:.1f} MB"
        if tool.calls:
            total, rows = tool.calls
            line += f"; {total / len(tool.expected):.2f} system calls per archive ("
            line += ", ".join(f"{name} {calls}" for calls, name in rows[:6]) + ")"
        print(line)
    return result


def measure_formats(args, results):
    """Korvane over each kind's folder, in the same rounds."""
    tools = []
    for kind, extension in FORMAT_KINDS.items():
        folder = os.path.join(args.root, "formats-" + kind)
        if not os.path.exists(folder + ".expected"):
            print(f"formats: {kind} not generated")
            return
        tools.append(Tool(kind, [args.korvane, "*." + extension, "/R"], folder,
                          read_expected(folder + ".expected")))
    print(f"formats: {len(tools[0].expected)} archives of each kind in"
          f" {os.path.join(args.root, 'formats-KIND')}")
    results.append(measure_tools("formats", tools, args))


def measure_shape(shape, args, results):
    if shape == "formats":
        measure_formats(args, results)
        return
    name = FOLDERS.get(shape, shape)
    backing = os.path.join(args.root, name)
    if not os.path.exists(backing + ".expected"):
        print(f"{shape}: not generated")
        return
    expected = read_expected(backing + ".expected")
    if shape != "slow":
        print(f"{shape}: {len(expected)} archives in {backing}")
        results.append(measure_tools(shape, tools_for(shape, backing, [backing], expected, args),
                                     args))
        return
    reason = why_no_fuse()
    if reason:
        print(f"slow: skipped, {reason}")
        return
    mount = Mount(backing, os.path.join(args.root, "slow-mount"), args.wait)
    try:
        print(f"slow: {len(expected)} archives in {mount.mount}; each read through the mount"
              f" waits {args.wait} ms. Stamps are checked on the backing folder (what the"
              " passthrough handed on) and through the mount (what a reader of it sees)")
        views = [backing, mount.mount]
        results.append(measure_tools(shape, tools_for(shape, mount.mount, views, expected, args),
                                     args))
    finally:
        mount.close()


def ratio_text(times, slow, fast):
    return f"{median_ratio(times[slow], times[fast]):.2f}"


def peak_text(tool):
    return f"{tool.peak / 1024:.1f}" if tool.peak else "-"


def calls_text(tool, archives):
    return f"{tool.calls[0] / archives:.2f}" if tool.calls else "-"


def formats_summary(result):
    """Each kind's medians and ranges, and its time against the ZIP folder's within each round
    (the median of the rounds' ratios, and their range)."""
    print()
    print("| kind | warm | cold | warm / zip | cold / zip | system calls per archive |")
    print("|---|---|---|---|---|---|")
    zip_index = [tool.label for tool in result.tools].index("zip")
    for index, tool in enumerate(result.tools):
        cells = []
        for phase in ("warm", "cold"):
            times = result.phases.get(phase)
            cells.append(f"{statistics.median(times[index]) * 1e3:.0f} ms"
                         f" ({min(times[index]) * 1e3:.0f} to {max(times[index]) * 1e3:.0f})"
                         if times else "-")
        for phase in ("warm", "cold"):
            times = result.phases.get(phase)
            ratios = ([ours / base for ours, base in zip(times[index], times[zip_index])]
                      if times else [])
            cells.append(f"{statistics.median(ratios):.2f} ({min(ratios):.2f} to {max(ratios):.2f})"
                         if ratios else "-")
        print(f"| {tool.label} ({result.archives}) | {' | '.join(cells)} |"
              f" {calls_text(tool, result.archives)} |")


def summary(results):
    """The table of every shape measured, in markdown."""
    for result in results:
        if result.shape == "formats":
            formats_summary(result)
    results = [result for result in results if result.shape != "formats"]
    if not results:
        return
    print()
    print("| shape | run | korvane | python | floor | floor-ring | python / korvane |"
          " korvane / floor | korvane / floor-ring | peak memory k / p / f / r (MB) |"
          " system calls per archive k / p / f / r |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for result in results:
        labels = [tool.label for tool in result.tools]
        korvane, python, floor = (labels.index(label) for label in ("korvane", "python", "floor"))
        ring = labels.index("floor-ring") if "floor-ring" in labels else None
        main = [result.tools[i] for i in (korvane, python, floor, ring) if i is not None]
        peaks = " / ".join(peak_text(tool) for tool in main)
        calls = " / ".join(calls_text(tool, result.archives) for tool in main)
        for phase, times in result.phases.items():
            def cell(i):
                return f"{statistics.median(times[i]) * 1e3:.0f} ms" if i is not None else "-"
            print(f"| {result.shape} ({result.archives}) | {phase} | {cell(korvane)} |"
                  f" {cell(python)} | {cell(floor)} | {cell(ring)} |"
                  f" {ratio_text(times, python, korvane)} | {ratio_text(times, korvane, floor)} |"
                  f" {ratio_text(times, korvane, ring) if ring is not None else '-'} |"
                  f" {peaks} | {calls} |")
            for other in range(1, 1 + result.others):
                label = labels[other]
                print(f"| {label} ({result.archives}) | {phase} | {cell(other)} |"
                      f" | | | {label} / korvane: {ratio_text(times, other, korvane)} | | |"
                      f" {peak_text(result.tools[other])} |"
                      f" {calls_text(result.tools[other], result.archives)} |")
            if "korvane, shell's list" in labels:
                listed = labels.index("korvane, shell's list")
                tool = result.tools[listed]
                print(f"| `korvane ./*.ZIP` ({result.archives}) | {phase} | {cell(listed)} |"
                      f" | | | list / wildcard: {ratio_text(times, listed, korvane)} | | |"
                      f" {peak_text(tool)} | {calls_text(tool, result.archives)} |")


def machine():
    model = ""
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{model}, {os.cpu_count()} cores, Linux {platform.release()}"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root", help="the directory generate.py filled")
    parser.add_argument("korvane", help="the korvane binary to measure")
    parser.add_argument("floor", help="the floor program, built from floor.cpp")
    parser.add_argument("--ring-floor", help="the floor's io_uring form, built from floor-ring.cpp")
    parser.add_argument("--shapes", nargs="+", default=SHAPES, choices=SHAPES,
                        help="the shapes to measure (all of them by default)")
    parser.add_argument("--rounds", type=int, default=5, help="warm rounds")
    parser.add_argument("--cold-rounds", type=int, default=3, help="cold rounds")
    parser.add_argument("--wait", type=float, default=5.0,
                        help="milliseconds each read waits on the slow passthrough")
    parser.add_argument("--no-strace", action="store_true", help="leave out the system calls")
    parser.add_argument("--other", action="append", default=[], metavar="LABEL=PATH",
                        help="another korvane build to measure in the same rounds, e.g."
                        " a build without io_uring (may be given more than once)")
    args = parser.parse_args()
    args.other = [(label, os.path.abspath(path))
                  for label, path in (other.split("=", 1) for other in args.other)]
    args.root = os.path.abspath(args.root)
    args.korvane, args.floor = os.path.abspath(args.korvane), os.path.abspath(args.floor)
    args.ring_floor = args.ring_floor and os.path.abspath(args.ring_floor)
    print(f"machine: {machine()}")
    results = []
    for shape in args.shapes:
        measure_shape(shape, args, results)
        sys.stdout.flush()
    summary(results)


if __name__ == "__main__":
    main()
