#!/usr/bin/env python3
"""Writes a recording of a long shell session for the page's benchmark and
browser test: COUNT records of about 40 bytes, a prompt, a typed command
and its output by turns, one second apart every ten records.

Usage: make_session.py OUT COUNT [COLUMNS] [MARKUP]
MARKUP, when given, is planted in the header, the typed text and the
output."""
import sys


def record(tag, direction, data, minute, second):
    head = b"\xfe\xff%s%s-%d-%02d:%02d\n" % (tag, direction, len(data), minute, second)
    return head + data + b"\n\n"


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    columns = int(sys.argv[3]) if len(sys.argv) > 3 else 80
    markup = sys.argv[4].encode() if len(sys.argv) > 4 else b""
    with open(out, "wb") as f:
        f.write(b"TIME=2026-12-24 10:00:00|TRVERSION=bench" + markup + b"|ENCRYPT=0\n\n")
        facts = b"TRC-SESSION columns=%d rows=24 encoding=UTF-8 tag=1\n" % columns
        f.write(record(b"~TF", b"R", facts, 0, 0))
        for n in range(count):
            seconds = n // 10
            minute, second = (seconds // 60) % 60, seconds % 60
            kind = n % 3
            if kind == 0:
                data = b"user@host:~$ "
                f.write(record(b"1", b"R", data, minute, second))
            elif kind == 1:
                data = b"grep -n item%06d log.txt%s\r" % (n, markup)
                f.write(record(b"1", b"S", data, minute, second))
            else:
                data = b"grep -n item%06d log.txt\r\n%06d: found item%06d%s\r\n" % (
                    n - 1, n, n, markup)
                f.write(record(b"1", b"R", data, minute, second))


main()
