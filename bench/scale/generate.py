#!/usr/bin/python3
"""Builds the folders of the scale benchmark, one for each shape of collection named:

  small      10,000 archives of ten small stored entries
  stored     200 archives of ten 1 MiB stored entries
  streamed   2,000 archives of ten small entries whose sizes come after their data
  many       100 archives of 1,000 entries
  widest     one archive of 65,535 entries
  crowd      100,000 archives of ten small entries
  slow       2,000 archives of ten small entries, for the slow passthrough to show
  formats    one folder for each kind of archive, ROOT/formats-KIND: 10,000 archives each of
             the small ones' entries, dates and data, as ZIP, as LZH with level 2, 1 and 0
             headers, as ARJ from a Unix host and as ZOO (see kinds.py)

(the counts are options). Every ZIP is written to a real file by python's zipfile, with
entries of distinct dates whose newest is neither first nor last, so a redate has to look at
every entry. Each shape's folder is ROOT/SHAPE; the expected stamp of each of its archives is in
ROOT/SHAPE.expected ("name seconds-since-epoch", local time), for checking each tool.
"""
import argparse
import io
import os
import random
import time
import zipfile

import kinds

MEBIBYTE = 1 << 20


def entry_dates(rng, count):
    """Distinct even-second dates from 1985 to 2035, the newest moved off both ends."""
    dates = set()
    while len(dates) < count:
        dates.add((rng.randint(1985, 2035), rng.randint(1, 12), rng.randint(1, 28),
                   rng.randint(0, 23), rng.randint(0, 59), 2 * rng.randint(0, 29)))
    dates = list(dates)
    rng.shuffle(dates)
    if count >= 3:
        newest = dates.index(max(dates))
        middle = count // 2
        dates[newest], dates[middle] = dates[middle], dates[newest]
    return dates


class Stream(io.RawIOBase):
    """An output that can't seek or tell, as a pipe: zipfile then puts each entry's sizes in a
    data descriptor after its data, and leaves them out of the local header."""

    def __init__(self):
        self.bytes = io.BytesIO()

    def writable(self):
        return True

    def write(self, data):
        return self.bytes.write(data)


def archive_bytes(dates, content, streamed):
    """An archive of stored entries with the dates, each holding content(number)."""
    out = Stream() if streamed else io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as archive:
        for number, date in enumerate(dates):
            archive.writestr(zipfile.ZipInfo(f"E{number:05d}.TXT", date), content(number))
    return (out.bytes if streamed else out).getvalue()


def local_seconds(date):
    return int(time.mktime(date + (0, 0, -1)))


def small_content(number):
    return b"entry %d\n" % number


def make_shape(root, shape, archives, entries, content, streamed, rng):
    folder = os.path.join(root, shape)
    os.makedirs(folder, exist_ok=True)
    expected = []
    for number in range(archives):
        name = f"A{number:07d}.ZIP"
        dates = entry_dates(rng, entries)
        with open(os.path.join(folder, name), "wb") as archive:
            archive.write(archive_bytes(dates, content, streamed))
        expected.append(f"{name} {local_seconds(max(dates))}\n")
    with open(os.path.join(root, shape + ".expected"), "w") as listing:
        listing.writelines(expected)


def local_newest(dates):
    return local_seconds(max(dates))


def moment_newest(dates):
    return max(local_seconds(date) for date in dates)


# Each kind of the formats shape: its extension, its archive's bytes from the name and the
# (name, date, data) entries, and its newest entry's moment from the dates (a DOS date is
# compared as it is; a moment as itself).
FORMAT_KINDS = {
    "zip": ("ZIP", lambda name, entries: archive_bytes([d for _, d, _ in entries],
                                                       small_content, False), local_newest),
    "lzh2": ("LZH", lambda name, entries: kinds.lzh_archive(entries, 2), moment_newest),
    "lzh1": ("LZH", lambda name, entries: kinds.lzh_archive(entries, 1), local_newest),
    "lzh0": ("LZH", lambda name, entries: kinds.lzh_archive(entries, 0), local_newest),
    "arj": ("ARJ", kinds.arj_archive, moment_newest),
    "zoo": ("ZOO", lambda name, entries: kinds.zoo_archive(entries), local_newest),
}


def make_formats(root, archives, seed):
    """The small shape's archives (the same dates, from the same seed) in every kind."""
    rng = random.Random(f"{seed} small")
    expected = {kind: [] for kind in FORMAT_KINDS}
    for kind in FORMAT_KINDS:
        os.makedirs(os.path.join(root, "formats-" + kind), exist_ok=True)
    for number in range(archives):
        dates = entry_dates(rng, 10)
        entries = [(f"E{entry:05d}.TXT".encode(), date, small_content(entry))
                   for entry, date in enumerate(dates)]
        for kind, (extension, write, newest) in FORMAT_KINDS.items():
            name = f"A{number:07d}.{extension}"
            with open(os.path.join(root, "formats-" + kind, name), "wb") as archive:
                archive.write(write(name.encode(), entries))
            expected[kind].append(f"{name} {newest(dates)}\n")
    for kind, lines in expected.items():
        with open(os.path.join(root, f"formats-{kind}.expected"), "w") as listing:
            listing.writelines(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root", help="directory to fill (created)")
    parser.add_argument("shapes", nargs="+", help="the shapes to make")
    parser.add_argument("--small", type=int, default=10000, help="archives in small")
    parser.add_argument("--stored", type=int, default=200, help="archives in stored")
    parser.add_argument("--streamed", type=int, default=2000, help="archives in streamed")
    parser.add_argument("--many", type=int, default=100, help="archives in many")
    parser.add_argument("--many-entries", type=int, default=1000, help="entries of each in many")
    parser.add_argument("--widest-entries", type=int, default=65535, help="entries in widest")
    parser.add_argument("--crowd", type=int, default=100000, help="archives in crowd")
    parser.add_argument("--slow", type=int, default=2000, help="archives in slow")
    parser.add_argument("--formats", type=int, default=10000,
                        help="archives of each kind in formats")
    parser.add_argument("--seed", type=int, default=1991)
    args = parser.parse_args()

    block = random.Random(args.seed).randbytes(MEBIBYTE)
    shapes = {
        "small": (args.small, 10, small_content, False),
        "stored": (args.stored, 10, lambda number: block, False),
        "streamed": (args.streamed, 10, small_content, True),
        "many": (args.many, args.many_entries, small_content, False),
        "widest": (1, args.widest_entries, small_content, False),
        "crowd": (args.crowd, 10, small_content, False),
        "slow": (args.slow, 10, small_content, False),
    }
    for shape in args.shapes:
        if shape not in shapes and shape != "formats":
            parser.error(f"no shape {shape}: the shapes are {', '.join(shapes)}, formats")
    for shape in args.shapes:
        if shape == "formats":
            make_formats(args.root, args.formats, args.seed)
            continue
        make_shape(args.root, shape, *shapes[shape], random.Random(f"{args.seed} {shape}"))


if __name__ == "__main__":
    main()
