#!/usr/bin/env python3
"""Writes the hostile archive shapes that ArchiveReaderFuzz starts from, byte by byte, into
fuzz/seeds/ArchiveReaderFuzz/ (README.md there says what each one is). The bytes are the same
in every run: commit what it writes. Run from anywhere:  python3 fuzz/seeds/make-hostile-seeds.py
"""
import os
import shutil
import struct
import sys
import tempfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ArchiveReaderFuzz")

DATE = (2023 - 1980) << 9 | 11 << 5 | 2  # 2 November 2023
TIME = 18 << 11 | 45 << 5 | 12 // 2      # 18:45:12
ESCAPE = 0xFFFFFFFF
STREAMED = 0x0008                         # flag bit 3: sizes after the data


def local(name, data=b"", extra=b"", flags=0, sizes=None):
    """A stored local header and its data; the sizes may claim what the bytes do not hold."""
    compressed, uncompressed = sizes if sizes is not None else (len(data), len(data))
    return (struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, flags, 0, TIME, DATE, 0, compressed,
                        uncompressed, len(name), len(extra))
            + name + extra + data)


def record(name, offset, compressed, uncompressed=None, extra=b"", flags=0):
    """A central-directory record."""
    uncompressed = compressed if uncompressed is None else uncompressed
    return (struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, flags, 0, TIME, DATE, 0,
                        compressed, uncompressed, len(name), len(extra), 0, 0, 0, 0, offset)
            + name + extra)


def end(entries, size, offset, comment=b""):
    """The end-of-central-directory record."""
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, entries, entries, size, offset,
                       len(comment)) + comment


def zip64_extra(*numbers):
    return struct.pack("<HH", 0x0001, 8 * len(numbers)) + b"".join(
        struct.pack("<Q", n) for n in numbers)


def locator(at):
    return struct.pack("<IIQI", 0x07064B50, 0, at, 1)


def streamed_entry(name, data):
    """A local header with its sizes after the data, the data and a signed descriptor."""
    return (local(name, data, flags=STREAMED, sizes=(0, 0))
            + struct.pack("<IIII", 0x08074B50, 0, len(data), len(data)))


def archive(entries, directory_at=None, directory_size=None, comment=b""):
    """Local parts, then their central records, then the end record. Each entry is its local
    bytes and a function that makes its record for the offset it lands at."""
    body = b""
    records = b""
    for part, make_record in entries:
        records += make_record(len(body))
        body += part
    at = len(body) if directory_at is None else directory_at
    size = len(records) if directory_size is None else directory_size
    return body + records + end(len(entries), size, at, comment)


def plain(name, data=b"data"):
    return (local(name, data), lambda at: record(name, at, len(data)))


def streamed(name, data=b"streamed data"):
    return (streamed_entry(name, data),
            lambda at: record(name, at, len(data), flags=STREAMED))


def seeds():
    made = {}
    # Name and extra lengths of 0 and of 65,535, the long ones with all their bytes present.
    made["LENGTH0.ZIP"] = archive([plain(b""), plain(b"B.TXT")])
    # (The long name's central record has a short name: the seed stays at 64 KiB.)
    made["NAMEMAX.ZIP"] = archive([(local(b"N" * 65535, b"data"),
                                    lambda at: record(b"N", at, 4)), plain(b"B.TXT")])
    padding = struct.pack("<HH", 0xCAFE, 65535 - 4) + b"\0" * (65535 - 4)
    made["EXTRAMAX.ZIP"] = archive([(local(b"A.TXT", b"data", extra=padding),
                                     lambda at: record(b"A.TXT", at, 4)), plain(b"B.TXT")])
    # ZIP64 extras whose sizes are 2^64 - 1 and 2^63, in the local header and the directory.
    for label, size in (("Z64MAX", 2**64 - 1), ("Z64HALF", 2**63)):
        wide = local(b"A.TXT", b"data", extra=zip64_extra(size, size), sizes=(ESCAPE, ESCAPE))
        made[label + ".ZIP"] = archive(
            [(wide, lambda at, s=size: record(b"A.TXT", at, ESCAPE, ESCAPE,
                                              extra=zip64_extra(s, s))),
             streamed(b"B.TXT")])
    # Central directories past the end of the file and at 0xFFFFFFFF, for entries that need
    # them (sizes after the data).
    entries = [streamed(b"A.TXT"), streamed(b"B.TXT")]
    made["CDPAST.ZIP"] = archive(entries, directory_at=1 << 20)
    made["CDFFFF.ZIP"] = archive(entries, directory_at=ESCAPE, directory_size=ESCAPE)
    # 65,535 records claimed in a file of 100 bytes: one entry, the start of its record, and
    # the end record.
    entry = streamed_entry(b"A", b"x")
    partial = record(b"A", 0, 1, flags=STREAMED)[:100 - len(entry) - 22]
    made["MANYREC.ZIP"] = entry + partial + end(65535, 65535 * 47, len(entry))
    # Offsets that loop back: records naming one local header three times, the directory's
    # own start and the end record, and a ZIP64 locator that names itself.
    first = streamed_entry(b"A.TXT", b"loop")
    second = streamed_entry(b"B.TXT", b"loop")
    start = len(first) + len(second)
    records = (record(b"A.TXT", 0, 4, flags=STREAMED) * 3
               + record(b"B.TXT", len(first), 4, flags=STREAMED)
               + record(b"C.TXT", start, 4, flags=STREAMED))
    records += record(b"D.TXT", start + len(records) + 46 + 5 + 20, 4, flags=STREAMED)
    looped = first + second + records
    made["LOOPING.ZIP"] = looped + locator(len(looped)) + end(6, len(records), start)
    # An end record inside the comment of the real one, reaching to the end of the file as a
    # real one would, and naming a directory that is not there.
    made["ENDINCOM.ZIP"] = archive([streamed(b"A.TXT"), streamed(b"B.TXT")],
                                   comment=b"comment " + end(1, 46, 0x1000))
    # An ARC size of 0xFFFFFFFF, and a header of 1Ah 1Ah after an entry.
    made["ARCFFFF.ARC"] = arc_entry(b"A.TXT", ESCAPE, b"data") + arc_entry(b"B.TXT", 4, b"data")
    made["ARC1A1A.ARC"] = (arc_entry(b"A.TXT", 4, b"data") + b"\x1a\x1a"
                           + arc_entry(b"B.TXT", 4, b"data")[2:] + b"\x1a\x00")
    made.update(behind_a_stub())
    return made


def behind_a_stub():
    """ZIP archives behind a self-extractor's program: the first local header is found through
    the end records and the directory, whose offsets may be short by the program's length."""
    stub = b"MZ" + b"S" * 298
    entries = [plain(b"A.TXT"), streamed(b"B.TXT"), plain(b"C.TXT")]
    body = b"".join(part for part, _ in entries)
    unfixed = archive(entries)
    records = unfixed[len(body):-22]
    made = {"STUBNOFX.EXE": stub + unfixed}
    moved = [(part, lambda at, make=make: make(at + len(stub))) for part, make in entries]
    made["STUBFIX.EXE"] = stub + archive(moved, directory_at=len(stub) + len(body))
    # ZIP64 end records whose locator, not fixed either, points short of them.
    zip64_end = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 3, 3, len(records),
                            len(body))
    made["STUBZ64.EXE"] = (stub + body + records + zip64_end + locator(len(body + records))
                           + unfixed[-22:])
    # End records that put the directory later than it can begin (a negative shift), and
    # anywhere before it.
    made["STUBNEG.EXE"] = stub + body + records + end(3, len(records), len(stub + body) + 1)
    made["STUBANY.EXE"] = stub + body + records + end(3, len(records), 7)
    return made


def arc_entry(name, size, data, method=2):
    """An ARC header: marker, method, 13-byte name, size, date, time, checksum, length."""
    return (struct.pack("<BB13sIHHHI", 0x1A, method, name, size, DATE, TIME, 0, len(data))
            + data)


def main():
    work = tempfile.mkdtemp(prefix="seeds", dir=os.path.dirname(OUT))
    try:
        for name, data in seeds().items():
            with open(os.path.join(work, name), "wb") as out:
                out.write(data)
        for name in os.listdir(work):
            os.replace(os.path.join(work, name), os.path.join(OUT, name))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
