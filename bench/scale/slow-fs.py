#!/usr/bin/python3
"""A folder shown again through FUSE, as slow storage: every read waits 5 ms before it is
answered, as a disk on the far side of a network does; everything else passes straight through,
stamps included. Reads are answered on many threads at once, so that reads in flight together
wait together.

    slow-fs.py FOLDER MOUNT [MILLISECONDS]

Runs in the foreground until it is unmounted. The passthrough itself is the tests' forgetful
one, told to keep every stamp. Needs Debian's python3-fusepy, which only the system's own
interpreter imports.
"""
import importlib.util
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PASSTHROUGH = os.path.join(HERE, "..", "..", "tests", "run", "forgetful-fs.py")


def load_passthrough():
    spec = importlib.util.spec_from_file_location("forgetful_fs", PASSTHROUGH)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


forgetful = load_passthrough()


class Slow(forgetful.Forgetful):
    def __init__(self, folder, wait):
        super().__init__("keeps", folder)
        self.wait = wait

    def read(self, path, size, offset, fh):
        time.sleep(self.wait)
        return super().read(path, size, offset, fh)

    def utimens(self, path, times=None):
        if times is None:
            os.utime(self._real(path))
            return 0
        status = os.lstat(self._real(path))
        accessed, modified = times
        omit = forgetful.UTIME_OMIT
        os.utime(self._real(path), ns=(status.st_atime_ns if accessed == omit else accessed,
                                       status.st_mtime_ns if modified == omit else modified))
        return 0


def main():
    folder, mount = sys.argv[1:3]
    milliseconds = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
    forgetful.fusepy.FUSE(Slow(os.path.abspath(folder), milliseconds / 1000), mount,
                          foreground=True, nothreads=False)


if __name__ == "__main__":
    main()
