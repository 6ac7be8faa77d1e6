#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: small recordings, sound and damaged,
and scripts of recording calls.

Each seed is one control byte (see split_fuzzer.cpp) and the rest of the
input. Run it from this directory; it rewrites corpus/.
"""
import os

def record(tag, direction, data, length=None, minute=b"05", second=b"07"):
    length = str(len(data)).encode() if length is None else length
    return b"\xfe\xff" + tag + direction + b"-" + length + b"-" + minute + \
        b":" + second + b"\n" + data + b"\n\n"

sound = record(b"1", b"S", b"ls\r") + \
    record(b"1", b"R", b"ls\r\nnotes.txt\r\n$ ") + \
    record(b"", b"R", b"\x1b[32mok\x1b[0m\xfe\xff\n") + \
    record(b"12", b"S", b"")

seeds = {
    "sound_plain": b"\x00" + sound,
    "sound_scrambled": b"\x02" + sound,
    "empty_length_field": b"\x00" + record(b"1", b"S", b"abc") +
        b"\xfe\xff1S--3-05:07\nabc\n\n",
    "two_empty_length_fields": b"\x00" + b"\xfe\xff1R---7-05:07\n1234567\n\n",
    "length_too_long_repair": b"\x00" + b"\xfe\xff1R--12345-05:07\nx\n\n",
    "declared_longer_than_data": b"\x00" + record(b"A", b"S", b"123456", b"10") +
        record(b"A", b"R", b"next"),
    "declared_shorter_than_data": b"\x00" + record(b"A", b"S", b"1234567890", b"6") +
        record(b"A", b"R", b"next"),
    "marker_across_chunks": b"\x00" + record(b"1", b"S", b"x" * 97, b"3") +
        record(b"1", b"R", b"y"),
    "data_past_end": b"\x00" + record(b"1", b"S", b"abc", b"99"),
    "length_past_end_then_records": b"\x00" + record(b"1", b"S", b"abc", b"99") +
        record(b"1", b"R", b"next") + record(b"2", b"S", b"last"),
    "doubled_marker": b"\x00" + sound + b"\xfe\xff" + record(b"1", b"R", b"def") +
        b"\xfe\xff" + record(b"", b"S", b"q"),
    "wrong_first_marker": b"\x00" + b"\xfe\xfe1S-1-05:07\na\n\n",
    "four_byte_tag": b"\x00" + record(b"ABCD", b"S", b"a"),
    # A tag file's record line where the first marker should stand.
    "record_line_after_header": b"\x00" + b"S-3-05:07\nabc\n\n" +
        b"\xfe\xff1S--3--350:-02\nab\xff1S--3c\n\n",
    "end_inside_trailer": b"\x00" + record(b"1", b"S", b"abc")[:-1],
    "stray_trailing_byte": b"\x00" + sound + b"\xfe",
    "negative_length": b"\x00" + record(b"1", b"S", b"", b"-5"),
    "no_header": b"\x04" + b"not a recording at all",
    "header_only": b"\x04" + b"TIME=2024-01-01 08:00:00|TRVERSION=x|ENCRYPT=0\n\n",
    "header_spaced_key": b"\x04" + b"TIME=2024-01-01 08:00:00|TRVERSION=x|ENCRYPT =1\n\n" +
        bytes(b ^ 0x5A for b in record(b"1", b"R", b"hi")),
    "recording_calls": b"\x01" + bytes([0x09]) + b"1S" + b"\x00\x03" + b"abc" +
        bytes([0x08]) + b"R" + b"\x00\x00" + bytes([0x0a]) + b"12S" + b"\xff\xfb",
    "recording_calls_scrambled": b"\x03" + bytes([0x09]) + b"1R" + b"\x00\x05" +
        b"\xfe\xff\n\n!",
    # A repeated pattern makes data of 99,999 and 120,000 bytes.
    "recording_calls_long_data": b"\x01" +
        bytes([0x69]) + b"1R" + (99999).to_bytes(3, "big") + b"0123456789abcde" +
        bytes([0x69]) + b"1R" + (120000).to_bytes(3, "big") + b"0123456789abcdef" +
        bytes([0x09]) + b"2S" + b"\x00\x01" + b"q",
    "recording_calls_version": b"\x0b" + bytes([12]) + b"V2.1 build 7" +
        bytes([0x09]) + b"1S" + b"\x00\x02" + b"ok",
    # Line feeds, the scrambling key and more than the header line holds.
    "recording_calls_hostile_version": b"\x09" + bytes([70]) +
        (b"v\n\nENCRYPT=1|" + b"x" * 60)[:70] +
        bytes([0x09]) + b"1S" + b"\x00\x02" + b"ok",
    # A scrambling flag other than 0 and 1: the records are not scrambled.
    "recording_calls_flag": b"\x11" + bytes([0xF9]) +
        bytes([0x09]) + b"1S" + b"\x00\x02" + b"ok",
}

os.makedirs("corpus", exist_ok=True)
for name in os.listdir("corpus"):
    os.remove(os.path.join("corpus", name))
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as f:
        f.write(data)
