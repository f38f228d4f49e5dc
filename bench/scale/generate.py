#!/usr/bin/env python3
"""Builds the scale corpus: a folder of many small archives, a smaller folder holding copies of
its first ones (for the slower tools), and one archive of many entries.

Every archive is written to a real file by python's zipfile (stored entries, no data
descriptors), with entries of distinct dates whose newest is neither first nor last, so a
redate has to look at every entry. The expected stamp of each archive is written beside the
folder in expected.txt ("name seconds-since-epoch", local time), for checking each tool.
"""
import argparse
import os
import random
import shutil
import time
import zipfile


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


def write_archive(path, dates, prefix="E"):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        for number, date in enumerate(dates):
            info = zipfile.ZipInfo(f"{prefix}{number:05d}.TXT", date)
            archive.writestr(info, b"entry %d\n" % number)
    return max(dates)


def local_seconds(date):
    return int(time.mktime(date + (0, 0, -1)))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("root", help="directory to fill (created)")
    parser.add_argument("--archives", type=int, default=10000)
    parser.add_argument("--entries", type=int, default=10)
    parser.add_argument("--big-entries", type=int, default=65535)
    parser.add_argument("--small", type=int, default=1000, help="archives in the small folder")
    parser.add_argument("--seed", type=int, default=1991)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    folder = os.path.join(args.root, "folder")
    os.makedirs(folder, exist_ok=True)
    expected = []
    for number in range(args.archives):
        name = f"A{number:07d}.ZIP"
        newest = write_archive(os.path.join(folder, name), entry_dates(rng, args.entries))
        expected.append(f"{name} {local_seconds(newest)}")
    with open(os.path.join(args.root, "expected.txt"), "w") as listing:
        listing.write("\n".join(expected) + "\n")

    small = os.path.join(args.root, "small")
    os.makedirs(small, exist_ok=True)
    kept = expected[:args.small]
    for line in kept:
        name = line.split()[0]
        shutil.copyfile(os.path.join(folder, name), os.path.join(small, name))
    with open(os.path.join(args.root, "small-expected.txt"), "w") as listing:
        listing.write("\n".join(kept) + "\n")

    big = os.path.join(args.root, "big")
    os.makedirs(big, exist_ok=True)
    newest = write_archive(os.path.join(big, "BIG.ZIP"), entry_dates(rng, args.big_entries))
    with open(os.path.join(args.root, "big-expected.txt"), "w") as listing:
        listing.write(f"BIG.ZIP {local_seconds(newest)}\n")
    with open(os.path.join(args.root, "sizes.txt"), "w") as sizes:
        sizes.write(f"{args.archives} {args.entries} {args.big_entries} {len(kept)}\n")


if __name__ == "__main__":
    main()
