#!/usr/bin/python3
"""A folder shown again through FUSE, on which stamps are answered but not all kept.

    forgetful-fs.py MODE FOLDER MOUNT SECONDS

MODE "alone": a change of a file's last-write time that leaves its access time alone
(UTIME_OMIT) is answered with success and not made, as some file systems do; a change that gives
both times is made. "every": no change of a file's times is made, and each is answered with
success. Everything else passes through to FOLDER.

Runs in the foreground until it is unmounted, and unmounts itself after SECONDS, so that a test
that fails midway can't leave the mount behind. Needs Debian's python3-fusepy, which only the
system's own interpreter imports.
"""
import errno
import os
import subprocess
import sys
import threading

import fusepy

UTIME_OMIT = (1 << 30) - 2  # the times' nanoseconds field that says "leave this one alone"
NANOSECONDS = 10**9


class Forgetful(fusepy.Operations):
    use_ns = True  # times in nanoseconds, so that UTIME_OMIT can be told
    flag_utime_omit_ok = 1  # and handed over as it came, not replaced by the time at hand

    def __init__(self, mode, folder):
        self.mode = mode
        self.folder = folder

    def _real(self, path):
        return os.path.join(self.folder, path.lstrip("/"))

    def getattr(self, path, fh=None):
        status = os.lstat(self._real(path))
        attributes = {
            key: getattr(status, key)
            for key in ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_ino")
        }
        attributes["st_atime"] = status.st_atime_ns
        attributes["st_mtime"] = status.st_mtime_ns
        attributes["st_ctime"] = status.st_ctime_ns
        return attributes

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._real(path))

    def access(self, path, amode):
        if not os.access(self._real(path), amode):
            raise fusepy.FuseOSError(errno.EACCES)

    def open(self, path, flags):
        return os.open(self._real(path), flags & ~os.O_NOATIME)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)

    def statfs(self, path):
        status = os.statvfs(self._real(path))
        return {key: getattr(status, key) for key in
                ("f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail", "f_files", "f_ffree",
                 "f_favail", "f_namemax")}

    def utimens(self, path, times=None):
        if self.mode == "every":
            return 0
        if times is None:
            os.utime(self._real(path))
            return 0
        accessed, modified = times
        if accessed == UTIME_OMIT:  # sent as 0 seconds and UTIME_OMIT
            return 0
        os.utime(self._real(path), ns=(accessed, modified))
        return 0


def UnmountLater(mount, seconds):
    def Unmount():
        subprocess.run(["fusermount", "-u", "-z", mount], check=False)
        os._exit(3)

    timer = threading.Timer(seconds, Unmount)
    timer.daemon = True
    timer.start()


def Main():
    mode, folder, mount, seconds = sys.argv[1:5]
    if mode not in ("alone", "every"):
        sys.exit("forgetful-fs.py: MODE is alone or every")
    UnmountLater(mount, float(seconds))
    fusepy.FUSE(Forgetful(mode, os.path.abspath(folder)), mount, foreground=True,
                nothreads=True, attr_timeout=0, entry_timeout=0, negative_timeout=0)


if __name__ == "__main__":
    Main()
