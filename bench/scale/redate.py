#!/usr/bin/env python3
"""Redates every ZIP archive in a folder to its newest entry, with zipfile and os.utime.

The same job as a wildcard redate, done the way a python user would: the newest entry by date
and time becomes the archive's last-write time (local time); its last-access time is kept.
An archive that can't be read, or has no entries, is left alone.
"""
import os
import sys
import time
import zipfile


def redate(path):
    try:
        with zipfile.ZipFile(path) as archive:
            dates = [info.date_time for info in archive.infolist()]
    except (OSError, zipfile.BadZipFile):
        return False
    if not dates:
        return False
    newest = time.mktime(max(dates) + (0, 0, -1))
    os.utime(path, (os.stat(path).st_atime, newest))
    return True


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for entry in sorted(os.scandir(folder), key=lambda e: e.name):
        if entry.is_file() and entry.name.lower().endswith(".zip"):
            redate(entry.path)


if __name__ == "__main__":
    main()
