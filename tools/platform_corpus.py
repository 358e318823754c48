#!/usr/bin/env python3
"""Writes the small files of the cross-platform corpus into a folder.

    platform_corpus.py FOLDER [COUNT]

Deterministic (a fixed seed), so every run and every machine writes the
same bytes: random subtitle files whose timing lines carry junk stamps
(any digits, letters, signs, spaces, minutes and seconds of 60 and
more, times near 100 hours), long lines, every line end (CR LF, LF, a
lone CR, CR CR LF, none at the end), 0x1A, NUL bytes and UTF-8, and the
same kinds of text in UTF-16 and UTF-32 behind their marks; and a
few files built for one rule each. The large realistic files come from
bench/generate_srt.
"""
import os
import random
import sys

TIMING = b"00:01:00,000 --> 00:01:02,500"
ENDS = [b"\r\n", b"\n", b"\r", b"\r\r\n", b""]
WORDS = ["caf\u00e9", "\u00fcber", "na\u00efve", "\u2014", "\u5b57\u5e55", "night", "harbour", "we", "waited"]


def junk_field(rng, width):
    pick = rng.random()
    if pick < 0.7:
        return bytes(rng.choice(b"0123456789") for _ in range(width))
    return bytes(rng.choice(b"0123456789 -+x.:") for _ in range(width))


def stamp(rng):
    if rng.random() < 0.1:
        return b"99:%02d:%02d,%03d" % (rng.randrange(60), rng.randrange(60), rng.randrange(1000))
    if rng.random() < 0.6:
        return b"%02d:%02d:%02d,%03d" % (rng.randrange(100), rng.randrange(100), rng.randrange(100), rng.randrange(1000))
    return junk_field(rng, 2) + b":" + junk_field(rng, 2) + b":" + junk_field(rng, 2) + b"," + junk_field(rng, 3)


def random_file(rng):
    out = bytearray()
    for number in range(rng.randrange(1, 60)):
        kind = rng.random()
        if kind < 0.45:
            line = stamp(rng) + b" --> " + stamp(rng)
        elif kind < 0.55:
            line = b"L" * rng.randrange(150, 500)
            if rng.random() < 0.5:
                line += TIMING
        elif kind < 0.65:
            line = bytes(rng.randrange(256) for _ in range(rng.randrange(40)))
        elif kind < 0.75:
            line = b"%d" % number
        else:
            line = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(8))).encode()
        out += line + (ENDS[0] if rng.random() < 0.7 else rng.choice(ENDS))
    if out and rng.random() < 0.1:
        out[rng.randrange(len(out))] = 0x1A
    if out and rng.random() < 0.1:
        out[rng.randrange(len(out))] = 0
    return bytes(out)


def special_files():
    block = b"1\r\n" + TIMING + b"\r\nHi\r\n\r\n"
    return {
        "empty.srt": b"",
        "eof-first.srt": b"\x1a" + block,
        "eof-middle.srt": block + b"ab\x1acd\r\n" + block,
        "lone-cr.srt": block.replace(b"\r\n", b"\r"),
        "cr-cr-lf.srt": block.replace(b"\r\n", b"\r\r\n"),
        "no-final-end.srt": block + TIMING,
        "nul-bytes.srt": block + b"00:01:00,000 --> 00:01:0\x00,500\n" + block,
        "utf8-bom.srt": b"\xef\xbb\xbf" + block + "caf\u00e9 \u5b57\u5e55\n".encode(),
        "boundary.srt": b"x" * 4095 + b"\r\n" + block * 200,
        "long-lines.srt": (b"L" * 199 + b"\n" + b"L" * 198 + b"\n" + b"L" * 400 + TIMING + b"\n") * 30,
        "near-100-hours.srt": b"99:00:00,000 --> 99:59:59,999\n95:00:00,000 --> 99:00:00,000\n",
    }


UNIT_ENCODINGS = {"utf16le": "utf-16-le", "utf16be": "utf-16-be", "utf32le": "utf-32-le", "utf32be": "utf-32-be"}


def wide_files(rng):
    """The same kinds of text in UTF-16 and UTF-32 behind their marks: a
    random file's bytes as units, wide characters, lone surrogates, units
    that hold CR, LF or 0x1A bytes, and a partial unit at the end."""
    files = {}
    for name, codec in UNIT_ENCODINGS.items():
        for i in range(3):
            text = random_file(rng).decode("latin-1")
            text += "".join(rng.choice(["\u0d0a", "\u011a", "\u5b57", "\u00e9", "\r\n"]) for _ in range(20))
            data = ("\ufeff" + text).encode(codec, "surrogatepass")
            if i == 1:
                data += "\ud800 lone\r\n".encode(codec, "surrogatepass")
            if i == 2:
                data += b"\x7f"
            files["%s-%d.srt" % (name, i)] = data
    return files


def other_formats(rng):
    """WebVTT and SBV files, named .srt like the rest: the options form
    tells them apart by content. Stamps of random times, hours present,
    absent and near an hour, timestamp tags, NOTE blocks."""
    def vtt_stamp(ms, hours):
        s, ms = divmod(ms, 1000)
        m, s = divmod(s, 60)
        h, m = divmod(m, 60)
        return ("%02d:%02d:%02d.%03d" % (h, m, s, ms)) if hours or h else ("%02d:%02d.%03d" % (m, s, ms))
    files = {}
    for i in range(3):
        lines = ["WEBVTT - corpus %d" % i, "", "NOTE 00:00:01.000 --> 00:00:02.000 stays", ""]
        for k in range(40):
            start = rng.choice([rng.randrange(0, 3600000), rng.randrange(3590000, 3610000)])
            end = start + rng.randrange(0, 5000)
            hours = rng.random() < 0.5
            lines += ["c%d" % k, "%s --> %s align:start" % (vtt_stamp(start, hours), vtt_stamp(end, hours)),
                      "text <%s>tag" % vtt_stamp(start + 500, hours), ""]
        files["webvtt-%d.srt" % i] = "\r\n".join(lines).encode() if i == 1 else "\n".join(lines).encode()
        sbv = []
        for k in range(40):
            start = rng.randrange(0, 40000000)
            sbv += ["%d:%02d:%02d.%03d,%d:%02d:%02d.%03d" % (start // 3600000, start // 60000 % 60, start // 1000 % 60,
                                                              start % 1000, (start + 900) // 3600000,
                                                              (start + 900) // 60000 % 60, (start + 900) // 1000 % 60,
                                                              (start + 900) % 1000), "line %d" % k, ""]
        files["sbv-%d.srt" % i] = "\r\n".join(sbv).encode()
        ass = ["[Script Info]", "Title: corpus %d" % i, "", "[Events]",
               "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,before the Format line",
               "Format: Layer, %s, Style, Name, MarginL, MarginR, MarginV, Effect, Text" %
               ("Start, End" if i != 2 else "End, Start")]
        for k in range(40):
            start = rng.randrange(0, 4000000) // 10
            ks = [rng.randrange(0, 90) for _ in range(rng.randrange(0, 5))]
            tags = "".join("{\\k%d}s" % d for d in ks)
            ass.append("Dialogue: 0,%d:%02d:%02d.%02d,%d:%02d:%02d.%02d,Default,,0,0,0,,%s{\\t(%d,%d,\\fs9)"
                       "\\move(1,2,3,4,%d,%d)\\fad(%d,%d)}t, %d" %
                       (start // 360000, start // 6000 % 60, start // 100 % 60, start % 100,
                        (start + 150) // 360000, (start + 150) // 6000 % 60, (start + 150) // 100 % 60,
                        (start + 150) % 100, tags, rng.randrange(0, 999), rng.randrange(0, 9999),
                        rng.randrange(0, 999), rng.randrange(0, 9999), rng.randrange(0, 500),
                        rng.randrange(0, 500), k))
        files["ass-%d.srt" % i] = "\r\n".join(ass).encode()
    return files


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261214)
    files = {"random-%03d.srt" % i: random_file(rng) for i in range(count)}
    files.update(special_files())
    files.update(wide_files(rng))
    files.update(other_formats(random.Random(20261215)))
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
