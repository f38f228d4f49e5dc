#!/usr/bin/python3
"""A file system over a folder whose files named BAD* fail every read with an I/O error, as a
failing disk does, and whose names may be moved through it; everything else is the folder's own.
Usage: faulty_fs.py FOLDER MOUNTPOINT"""
import errno
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class Faulty(Operations):
    def __init__(self, root):
        self.root = root

    def _path(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def getattr(self, path, fh=None):
        status = os.lstat(self._path(path))
        keys = ("st_mode", "st_size", "st_uid", "st_gid", "st_nlink", "st_atime", "st_mtime",
                "st_ctime")
        return {key: getattr(status, key) for key in keys}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def open(self, path, flags):
        return os.open(self._path(path), flags & (os.O_RDONLY | os.O_WRONLY | os.O_RDWR))

    def read(self, path, size, offset, fh):
        if os.path.basename(path).startswith("BAD"):
            raise FuseOSError(errno.EIO)
        return os.pread(fh, size, offset)

    def rename(self, old, new):
        os.rename(self._path(old), self._path(new))

    def utimens(self, path, times=None):
        os.utime(self._path(path), times=times)

    def release(self, path, fh):
        os.close(fh)


if __name__ == "__main__":
    FUSE(Faulty(sys.argv[1]), sys.argv[2], foreground=True, nothreads=True)
