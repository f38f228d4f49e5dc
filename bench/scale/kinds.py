"""LZH, ARJ and ZOO archives of stored entries, written byte by byte for the scale benchmark, as
their own tools lay them out. An entry is (name, date, data): date a local (year, month, day,
hour, minute, second) tuple with an even second. Headers that hold a DOS date keep it as it is;
those that hold a moment (LZH level 2, ARJ from a Unix host) keep the moment of that local time,
so every kind's newest entry stands for the same moment.
"""
import struct
import time
import zlib


def crc16_table():
    table = []
    for byte in range(256):
        crc = byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
        table.append(crc)
    return table


CRC16 = crc16_table()


def crc16(data):
    """The CRC-16 (polynomial A001h, reflected, starting at 0) that LZH and ZOO keep."""
    crc = 0
    for byte in data:
        crc = (crc >> 8) ^ CRC16[(crc ^ byte) & 0xFF]
    return crc


def dos_date_time(date):
    year, month, day, hour, minute, second = date
    return (year - 1980) << 9 | month << 5 | day, hour << 11 | minute << 5 | second // 2


def moment(date):
    """Seconds since 1970 of the local date."""
    return int(time.mktime(tuple(date) + (0, 0, -1)))


def lzh_short_entry(level, name, date, data):
    """A level 0 or 1 header (level 1 with no extended headers), then the data."""
    dos_date, dos_time = dos_date_time(date)
    body = (b"-lh0-" + struct.pack("<IIHHBB", len(data), len(data), dos_time, dos_date, 0x20, level)
            + bytes([len(name)]) + name + struct.pack("<H", crc16(data)))
    if level == 1:
        body += b"U" + b"\0\0"  # made on Unix; no extended header follows
    return bytes([len(body), sum(body) & 0xFF]) + body + data


def lzh_level2_entry(name, date, data):
    """A level 2 header as jlha writes it: the header's CRC and the name in extended headers."""
    chain = struct.pack("<HBH", 5, 0x00, 0) + struct.pack("<HB", 3 + len(name), 0x01) + name
    chain += b"\0\0"
    size = 24 + len(chain)
    if size & 0xFF == 0:  # a first byte of zero would end the archive: pad the last one
        chain = chain[:-2] + b"\0" + b"\0\0"
        size += 1
    header = bytearray(struct.pack("<H", size) + b"-lh0-"
                       + struct.pack("<IIIBBHB", len(data), len(data), moment(date), 0x20, 2,
                                     crc16(data), 0)
                       + chain)
    header[27:29] = struct.pack("<H", crc16(header))  # the CRC extended header's own field
    return bytes(header) + data


def lzh_archive(entries, level):
    if level == 2:
        return b"".join(lzh_level2_entry(*entry) for entry in entries) + b"\0"
    return b"".join(lzh_short_entry(level, *entry) for entry in entries) + b"\0"


def arj_header(kind, name, stamp, data):
    """One ARJ header from a Unix host (its stamp seconds since 1970), then the data."""
    fixed = struct.pack("<BBBBBBBBIIIIHHBB", 30, 11, 1, 2, 0, 0, kind, 0, stamp, len(data),
                        len(data), zlib.crc32(data), 0, 0o644, 0, 0)
    basic = fixed + name + b"\0" + b"\0"  # the name, and an empty comment
    return (b"\x60\xea" + struct.pack("<H", len(basic)) + basic
            + struct.pack("<I", zlib.crc32(basic)) + b"\0\0" + data)


def arj_archive(archive_name, entries):
    newest = max(moment(date) for _, date, _ in entries)
    return (arj_header(2, archive_name, newest, b"")
            + b"".join(arj_header(0, name, moment(date), data) for name, date, data in entries)
            + b"\x60\xea\0\0")


ZOO_TAG = 0xFDC4A7DC
ZOO_HEADER_SIZE = 34
ZOO_ENTRY_SIZE = 51


def zoo_entry(name, date, data, next_at, data_at):
    dos_date, dos_time = dos_date_time(date)
    return (struct.pack("<IBBIIHHHIIBBBBIH", ZOO_TAG, 1, 0, next_at, data_at, dos_date, dos_time,
                        crc16(data), len(data), len(data), 2, 0, 0, 0, 0, 0)
            + name.ljust(13, b"\0"))


def zoo_archive(entries):
    """The archive header, then each directory entry before its data; an entry that names no
    next one ends the chain."""
    out = [b"ZOO 2.10 Archive.\x1a".ljust(20, b"\0")
           + struct.pack("<IIIBB", ZOO_TAG, ZOO_HEADER_SIZE, (-ZOO_HEADER_SIZE) & 0xFFFFFFFF, 2, 0)]
    at = ZOO_HEADER_SIZE
    for name, date, data in entries:
        next_at = at + ZOO_ENTRY_SIZE + len(data)
        out.append(zoo_entry(name, date, data, next_at, at + ZOO_ENTRY_SIZE) + data)
        at = next_at
    out.append(zoo_entry(b"", (1980, 1, 1, 0, 0, 0), b"", 0, 0))
    return b"".join(out)
