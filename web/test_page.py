#!/usr/bin/python3
"""The page in a real browser: headless Chromium, driven by Selenium.

    web/test_page.py PAGE_DIR NATIVE_TOOL [unittest options, test names]

Each test opens the page anew (PAGE_DIR/index.html from disk, or served
from a static server on this machine, where it keeps its results in the
browser's private storage) and converts its own files: the fixtures at
every rate pair of a table with the words the page must show, the rates
the page must refuse, failures of reading and storing, and a conversion
that throws. Every download is compared byte for byte with what the
command-line tool NATIVE_TOOL writes for the same choices, and no test
may see a request beyond the page's own files or an error in the
console. The page's worker calls the library's C API with the choices
the tool's options form reads (--from/--to, --shift, --map and
--line-ends), so the tool is run with those options. Ends with
unittest's summary; CTest runs it (web/check_page.sh).
"""
import base64
import io
import os
import re
import sys
import tempfile
import time
import unittest
import zipfile

from selenium.webdriver.common.by import By

import page_driver
from page_driver import read_bytes, worker_prelude, write_bytes

TIMING = b"00:01:00,000 --> 00:01:02,500"
BLOCK = b"1\r\n" + TIMING + b"\r\nHello\r\n\r\n"

# The fixtures the page converts.
FIXTURES = {
    "sample.srt": read_bytes(os.path.join(page_driver.HERE, "..", "examples", "sample.srt")),
    "crlf.srt": BLOCK * 3,
    "lf.srt": BLOCK.replace(b"\r\n", b"\n") * 3,
    "end-of-text.srt": BLOCK + b"2\r\n00:01:05,000 --> 00:01:06,000\x1a\r\nafter\r\n" + BLOCK,
    "nul.srt": BLOCK + b"00:01:00,000 --> 00:01:0\x00,500\n" + BLOCK,
    "hundred-hours.srt": BLOCK + b"2\n99:00:00,000 --> 99:00:01,000\n",
    "first-unchanged.srt": b"1\n99:00:00,000 --> 99:00:01,000\n" + BLOCK,
    "utf16.srt": ("\ufeff" + BLOCK.decode()).encode("utf-16-le"),
    # UTF-16 without its mark, as some editors save it: no timing line to see.
    "no-timing.srt": BLOCK.decode().encode("utf-16-le"),
    "cues.vtt": b"WEBVTT\n\nNOTE kept\n\n1\n00:01.000 --> 00:02.500 align:start\n<00:01.500>Hi\n\n"
                b"59:59.500 --> 01:00:00.000\nLate\n",
    "cues.sbv": b"0:00:01.000,0:00:02.000\r\nHi\r\n\r\n0:59:59.500,1:00:00.000\r\nBye\r\n",
    "cues.ass": b"[Script Info]\r\nTitle: t\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, "
                b"MarginR, MarginV, Effect, Text\r\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\k50}Hi\r\n"
                b"Comment: 0,0:59:59.50,1:00:00.00,Default,,0,0,0,,{\\fad(100,200)}Bye\r\n",
    # A first cue that a shift of -2 s would put before zero.
    "early.srt": b"1\n00:00:01,000 --> 00:00:02,000\nA\n\n" + BLOCK,
}

# Files with nothing to retime, which get no download.
NOTHING = {
    "binary.srt": b"\x7fELF\x02\x01\x01\x00" + bytes(range(256)) * 4,
    "empty.srt": b"",
    # Every line left as it was: stamps that look like timing lines and are none.
    "look-alikes.srt": b"1\n00:00:013,567 --> 00:00:015,567\nA\n\n2\n00:00:016,000 --> 00:00:017,000\nB\n",
    # An ASS event before its Format line: the tool's reason is shown.
    "early-event.ass": b"[Script Info]\n\n[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,x\n",
}

# The same cues in every format and encoding the tool reads, for the sync's
# list: each a file and its first and last cue's stamps.
CUE_LISTS = {
    "list.srt": (b"1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:01:02,500 --> 00:01:03,000\r\nTwo\r\n",
                 "00:00:01,000", "00:01:02,500"),
    "list.sbv": (b"0:00:01.000,0:00:02.000\nOne\n\n0:01:02.500,0:01:03.000\nTwo\n", "0:00:01.000", "0:01:02.500"),
    "list.ass": (b"[Script Info]\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n"
                 b"Dialogue: 0,0:00:01.00,0:00:02.00,Default,{\\i1}One, two\n"
                 b"Comment: 0,0:01:02.50,0:01:03.00,Default,Two\n", "0:00:01.00", "0:01:02.50"),
    "list.vtt": (b"WEBVTT\n\n00:01.000 --> 00:02.000\nOne\n\n01:02.500 --> 01:03.000\nTwo\n", "00:01.000", "01:02.500"),
    "list-utf32.srt": ("\ufeff1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:01:02,500 --> 00:01:03,000\nTwo\n"
                       .encode("utf-32-le"), "00:00:01,000", "00:01:02,500"),
}

RATES = [("23.976", "25"), ("25", "23.976"), ("23,976", "25"), ("24000/1001", "25"), ("25", "30000/1001")]

# What each download is named, by the target rate as the tool read it, at
# most 3 decimals.
NAME_ENDINGS = {"25": ".25fps.srt", "23.976": ".23.976fps.srt", "30000/1001": ".29.97fps.srt",
                "1e-300": ".1e-300fps.srt", "25fps": ".25fps.srt", "24 fps": ".24fps.srt", "29.97": ".29.97fps.srt"}

LEFT_ONE = ("Done: 1 timing line retimed, 1 timing line left as it was (the first at line 2: a new time would be "
            "below zero or need more than 9 hour digits).")
NOTHING_RETIMED = "Nothing retimed: no timing line"

# The words each fixture's result says at every rate pair (0x1A and NUL
# are ordinary bytes in the options form; past 99 hours the hours gain a
# digit), and whether it shows its stamps.
WORDS = {
    "sample.srt": ("Done: 4 timing lines retimed.", True),
    "crlf.srt": ("Done: 3 timing lines retimed.", True),
    "lf.srt": ("Done: 3 timing lines retimed.", True),
    # A stamp glued to a 0x1A or holding a NUL looks like a timing line
    # and is none: it is said to be left as it was.
    "end-of-text.srt": ("Done: 2 timing lines retimed, 1 timing line left as it was (the first at line 6: not a "
                        "SubRip timing line, though it looks like one).", True),
    "nul.srt": ("Done: 2 timing lines retimed, 1 timing line left as it was (the first at line 5: not a SubRip "
                "timing line, though it looks like one).", True),
    "hundred-hours.srt": ("Done: 2 timing lines retimed.", True),
    "first-unchanged.srt": ("Done: 2 timing lines retimed.", True),
    "utf16.srt": ("Done: 1 timing line retimed.", True),
    "no-timing.srt": (NOTHING_RETIMED, False),
    "early.srt": ("Done: 2 timing lines retimed.", True),
    "cues.vtt": ("Done: 2 timing lines retimed.", True),
    "cues.sbv": ("Done: 2 timing lines retimed.", True),
    "cues.ass": ("Done: 2 timing lines retimed.", True),
}

# Rates the page refuses or takes, as the tool does, and what it says.
RATE_WORDS = [
    ("abc", "25", "Not converted: the source rate \u201cabc\u201d is not a number above zero."),
    ("25", "0", "Not converted: the target rate \u201c0\u201d is not a number above zero."),
    ("1e999", "25", "Not converted: the source rate \u201c1e999\u201d is too large."),
    ("25", "", "Not converted: the target rate box is empty."),
    # Too large to be a double, in 321 characters.
    ("1" + "0" * 320, "25", "Not converted: the source rate \u201c1000"),
    # A small rate well above zero, in 303 characters.
    ("0." + "0" * 300 + "1", "1e-300", "Done: 3 timing lines retimed."),
]

PAGE_DIR = TOOL = None


def setUpModule():
    global WORK, BROWSER, SERVER, FILES
    WORK = tempfile.TemporaryDirectory()
    downloads = os.path.join(WORK.name, "downloads")
    os.makedirs(downloads)
    FILES = {}
    for name, data in list(FIXTURES.items()) + list(NOTHING.items()) + \
            [(name, data) for name, (data, _, _) in CUE_LISTS.items()]:
        FILES[name] = os.path.join(WORK.name, name)
        write_bytes(FILES[name], data)
    BROWSER = page_driver.Browser(downloads)
    SERVER = page_driver.StaticServer(PAGE_DIR)


def tearDownModule():
    BROWSER.quit()
    SERVER.close()
    WORK.cleanup()


class PageCase(unittest.TestCase):
    """Opens the page for each test and, after it, checks that the page
    asked for nothing beyond its own files and logged no error."""

    def setUp(self):
        self.d = BROWSER.driver
        BROWSER.drain_logs()

    def tearDown(self):
        self.assertEqual(BROWSER.outside_requests(("file:", "blob:", "data:", SERVER.address)), [],
                         "the page made no request beyond its own files")
        self.assertEqual(BROWSER.console_errors(), [], "no error in the console")

    def open(self, where, *shims):
        url = SERVER.address + "index.html" if where == "served" else \
            "file://" + os.path.abspath(os.path.join(PAGE_DIR, "index.html"))
        BROWSER.open(url, worker_prelude(*shims) if shims else None)

    def other_way_conversions(self):
        return self.d.execute_script("return window.otherWayConversions;")

    def words(self, item):
        return item.find_element(By.CSS_SELECTOR, ".status").text

    def check_download(self, item, path, args, ending, what):
        """The download is the tool's output for the same options, named
        after the input and what was done (`ending`), with the input's
        extension."""
        status, expected = page_driver.native_output(TOOL, path, args, WORK.name)
        self.assertEqual(status, 0, what + ": the tool converts it too")
        name, got = BROWSER.download(item)
        ending = ending[:-4] + path[-4:]
        self.assertEqual(name, os.path.basename(path)[:-4] + ending, what)
        self.assertTrue(got == expected, what + ": the download equals the tool's output")
        return got

    def check_sample(self, item, name, shown_kind, output, what):
        """The stamps shown: the first as read, and as written in the output."""
        if not name.endswith(".srt"):
            return  # the other formats' stamps are checked by test_webvtt_and_sbv
        text = FIXTURES[name]
        encoding = "utf-8"
        if text.startswith(b"\xff\xfe"):
            text = text.decode("utf-16").encode()
            encoding = "utf-16-le"
        first = next((l[:12].decode() for l in text.split(b"\n")
                      if re.match(rb"^\d\d:\d\d:\d\d,\d\d\d --> ", l)), None)
        labels = [e.text for e in item.find_elements(By.CSS_SELECTOR, ".sample dt")]
        shown = [e.text for e in item.find_elements(By.CSS_SELECTOR, ".sample code")]
        if not shown_kind:
            self.assertEqual(shown, [], what + ": shows no stamp")
            return
        self.assertEqual(labels[:5], ["First stamp before", "after", "Last stamp before", "after",
                                      "Last stamp moved"], what)
        self.assertEqual(shown[0], first, what + ": the first stamp as read")
        self.assertIn(shown[1].encode(encoding), output, what + ": the first stamp as written")
        self.assertIn(shown[3].encode(encoding), output, what + ": the last stamp as written")


def rates(source, target):
    return ["--from", source, "--to", target, "--line-ends", "keep"]


class Conversions(PageCase):
    """Every fixture at every rate pair, from disk and served."""

    def convert_table(self, where):
        self.open(where)
        names = list(FIXTURES)
        for source, target in RATES:
            items = BROWSER.convert([FILES[name] for name in names], source, target)
            for name, item in zip(names, items):
                what = "%s at %s -> %s, %s" % (name, source, target, where)
                with self.subTest(what):
                    words, sample = WORDS[name]
                    self.assertTrue(self.words(item).startswith(words), what + ": says " + self.words(item))
                    if words == NOTHING_RETIMED:
                        self.assertEqual(item.find_elements(By.CSS_SELECTOR, "a.download"), [], what + ": no download")
                        continue
                    output = self.check_download(item, FILES[name], rates(source, target), NAME_ENDINGS[target],
                                                 what)
                    self.check_sample(item, name, sample, output, what)

    def test_from_disk(self):
        self.convert_table("disk")
        self.assertIsNone(BROWSER.stored_files(), "the page from disk has no private storage")

    def test_served(self):
        self.convert_table("served")

    def test_rates_are_read_as_the_tool_reads_them(self):
        self.open("disk")
        for source, target, words in RATE_WORDS:
            with self.subTest(source=source[:12], target=target):
                item = BROWSER.convert([FILES["crlf.srt"]], source, target)[0]
                self.assertTrue(self.words(item).startswith(words), self.words(item))
                if words.startswith("Done"):
                    self.check_download(item, FILES["crlf.srt"], rates(source, target), NAME_ENDINGS[target],
                                        "long rate")
                else:
                    self.assertEqual(item.find_elements(By.CSS_SELECTOR, "a.download"), [], "no download")


class Jobs(PageCase):
    """The shift, the two-point sync and the line ends, each against the
    tool's options form."""

    def test_shift_with_an_empty_rate_box(self):
        """Only the shown job's boxes are checked: an empty rate box, hidden,
        holds no shift back."""
        self.open("disk")
        self.d.find_element(By.ID, "source").clear()
        item = BROWSER.convert([FILES["crlf.srt"]], job={"kind": "shift", "shift": "+1"})[0]
        self.assertTrue(self.words(item).startswith("Done: 3 timing lines retimed."), self.words(item))

    def test_nothing_retimed_offers_no_download(self):
        self.open("disk")
        names = list(NOTHING)
        items = BROWSER.convert([FILES[name] for name in names], job={"kind": "shift", "shift": "+1"})
        words = {
            "binary.srt": NOTHING_RETIMED,
            "empty.srt": NOTHING_RETIMED,
            "look-alikes.srt": "Nothing retimed: 2 timing lines left as they were (the first at line 2: not a SubRip "
                               "timing line, though it looks like one). No file to download.",
            "early-event.ass": "Nothing retimed: 1 timing line left as it was (the first at line 4: an event came "
                               "before its section's Format line). No file to download.",
        }
        for name, item in zip(names, items):
            with self.subTest(name):
                self.assertTrue(self.words(item).startswith(words[name]), self.words(item))
                self.assertEqual(item.find_elements(By.CSS_SELECTOR, "a.download"), [], "no download")
        self.assertFalse(self.d.find_element(By.ID, "save-all").is_displayed(), "nothing to save")

    def test_the_format_chosen_is_the_tool_s(self):
        """--format as the page's choice: WebVTT cues read as SubRip are
        look-alikes, each left as it was."""
        self.open("disk")
        item = BROWSER.convert([FILES["cues.vtt"]], job={"kind": "shift", "shift": "+0.5", "format": "srt"})[0]
        self.assertEqual(self.words(item), "Nothing retimed: 2 timing lines left as they were (the first at line "
                                           "6: not a SubRip timing line, though it looks like one). No file to "
                                           "download.")

    def test_shift_and_line_ends(self):
        self.open("disk")
        names = ["lf.srt", "crlf.srt", "utf16.srt", "early.srt"]
        for shift, ends in [("+1.5", "keep"), ("-2", "crlf"), ("0:00:01,25", "lf")]:
            job = {"kind": "shift", "shift": shift, "line-ends": ends}
            items = BROWSER.convert([FILES[name] for name in names], job=job)
            for name, item in zip(names, items):
                what = "%s shifted by %s, line ends %s" % (name, shift, ends)
                with self.subTest(what):
                    words = LEFT_ONE if (name, shift) == ("early.srt", "-2") else WORDS[name][0]
                    self.assertTrue(self.words(item).startswith(words), what + ": says " + self.words(item))
                    self.check_download(item, FILES[name], ["--shift", shift, "--line-ends", ends],
                                        ".shifted.srt", what)
                    facts = dict(zip([e.text for e in item.find_elements(By.CSS_SELECTOR, ".sample dt")],
                                     [e.text for e in item.find_elements(By.CSS_SELECTOR, ".sample dd")]))
                    if shift == "+1.5":
                        self.assertEqual(facts["Last stamp moved"], "+0:01.500", "a shift shows no ratio")
        item = BROWSER.convert([FILES["lf.srt"]], job={"kind": "shift", "shift": "1:75"})[0]
        self.assertTrue(self.words(item).startswith("Not converted: the shift \u201c1:75\u201d is not a duration"),
                        self.words(item))
        self.assertEqual(item.find_elements(By.CSS_SELECTOR, "a.download"), [], "no download")

    def test_webvtt_and_sbv(self):
        self.open("served")
        names = ["cues.vtt", "cues.sbv", "cues.ass"]
        for job, args, ending in [({"kind": "shift", "shift": "+0.5"}, ["--shift", "+0.5"], ".shifted"),
                                  ({"kind": "rates", "source": "25", "target": "23.976"}, rates("25", "23.976"),
                                   ".23.976fps")]:
            items = BROWSER.convert([FILES[name] for name in names], job=job)
            for name, item in zip(names, items):
                what = "%s, %s" % (name, args)
                with self.subTest(what):
                    self.assertTrue(self.words(item).startswith(WORDS[name][0]), what + ": " + self.words(item))
                    facts = dict(zip([e.text for e in item.find_elements(By.CSS_SELECTOR, ".sample dt")],
                                     [e.text for e in item.find_elements(By.CSS_SELECTOR, ".sample dd")]))
                    self.assertEqual(facts.get("Format"), {".vtt": "WebVTT", ".sbv": "SBV", ".ass": "ASS"}[name[-4:]],
                                     what)
                    self.check_download(item, FILES[name], args + ["--line-ends", "keep"] if job["kind"] == "shift"
                                        else args, ending + name[-4:], what)

    def test_line_ends_are_kept_by_default(self):
        self.open("disk")
        item = BROWSER.convert([FILES["lf.srt"]], "23.976", "25")[0]
        name, got = BROWSER.download(item)
        self.assertNotIn(b"\r", got, "LF stays LF")

    def value(self, box):
        return self.d.find_element(By.ID, box).get_attribute("value")

    def test_sync_two_cues(self):
        """The first and last cue of the first file fill in the two points;
        a search finds another; the boxes are checked one by one."""
        self.open("served")
        d = self.d
        job = {"kind": "map", "map-new-1": "00:00:02,000", "map-new-2": "00:01:02,500"}
        item = BROWSER.convert([FILES["sample.srt"]], job=job)[0]
        sample = FIXTURES["sample.srt"]
        stamps = [l[:12].decode() for l in sample.split(b"\n") if re.match(rb"^\d\d:\d\d:\d\d,\d\d\d --> ", l)]
        old = [self.value("map-old-%d" % n) for n in (1, 2)]
        self.assertEqual(old, [stamps[0], stamps[-1]], "the first and the last cue to begin with")
        self.assertTrue(self.words(item).startswith("Done: 4 timing lines retimed."), self.words(item))
        args = ["--map", old[0] + "=00:00:02,000", "--map", old[1] + "=00:01:02,500", "--line-ends", "keep"]
        self.check_download(item, FILES["sample.srt"], args, ".synced.srt", "two-point sync")
        # A search shows the cues that hold what was typed; one takes its time.
        d.find_element(By.ID, "map-find-2").send_keys(stamps[1][:8])
        found = d.find_elements(By.CSS_SELECTOR, "#map-found-2 button")
        self.assertTrue(found and stamps[1] in found[0].text, [b.text for b in found])
        found[0].click()
        self.assertEqual(self.value("map-old-2"), stamps[1])
        # Each box is named where it is wrong; the tool's refusals too.
        for typed, words in [
                ({"map-new-2": "00:01:02,500"},
                 "Not converted: the first cue\u2019s \u201cshould start at\u201d box is empty."),
                ({"map-new-1": "1:75", "map-new-2": "2"},
                 "Not converted: the first cue\u2019s \u201cshould start at\u201d time \u201c1:75\u201d is not a time"),
                ({"map-new-1": "1", "map-old-2": stamps[0], "map-new-2": "2"},
                 "Not converted: the two \u201cstarts at\u201d times are the same.")]:
            with self.subTest(typed):
                item = BROWSER.convert([FILES["sample.srt"]], job=dict(typed, kind="map"))[0]
                self.assertTrue(self.words(item).startswith(words), self.words(item))
                self.assertEqual(item.find_elements(By.CSS_SELECTOR, "a.download"), [], "no download")

    def test_a_new_file_lists_its_own_cues(self):
        """Every format and encoding the tool reads gives its cues, and a
        new file clears what the last one left in the boxes."""
        self.open("disk")
        self.d.find_element(By.ID, "job-map").click()
        BROWSER.choose([FILES["sample.srt"]])
        for box in ("map-new-1", "map-new-2"):
            self.d.find_element(By.ID, box).send_keys("0:09")
        for name, (data, first, last) in CUE_LISTS.items():
            with self.subTest(name):
                BROWSER.choose([FILES[name]])
                self.assertEqual([self.value(box) for box in ("map-old-1", "map-old-2", "map-new-1", "map-new-2")],
                                 [first, last, "", ""], "the new file's first and last cue, no new time yet")
                item = BROWSER.convert([FILES[name]], job={"kind": "map", "map-new-1": "0:00:02",
                                                           "map-new-2": "0:01:03.5"})[0]
                self.assertTrue(self.words(item).startswith("Done: 2 timing lines retimed."), self.words(item))
                args = ["--map", first + "=0:00:02", "--map", last + "=0:01:03.5", "--line-ends", "keep"]
                self.check_download(item, FILES[name], args, ".synced" + name[name.rindex("."):], name)

    def test_the_sync_list_of_a_large_file(self):
        """The list holds every cue of the first 8 MiB, but the page shows
        only what a search finds and stays responsive."""
        large = os.path.join(WORK.name, "large.srt")
        cue = "%d\r\n%02d:%02d:%02d,000 --> %02d:%02d:%02d,500\r\nline %d of the film\r\n\r\n"
        write_bytes(large, "".join(cue % (n + 1, n // 3600, n // 60 % 60, n % 60, n // 3600, n // 60 % 60,
                                          n % 60, n) for n in range(150000)).encode())
        self.open("disk")
        d = self.d
        d.execute_script("""
            window.longestTask = 0;
            new PerformanceObserver((list) => {
                for (const entry of list.getEntries())
                    window.longestTask = Math.max(window.longestTask, entry.duration);
            }).observe({type: 'longtask'});""")
        d.find_element(By.ID, "job-map").click()
        BROWSER.choose([large])
        count = d.find_element(By.ID, "cue-count").text
        self.assertTrue(re.match(r"^1\d\d,\d{3} cues in large\.srt \(SubRip\)\.$", count), count)
        d.find_element(By.ID, "map-find-1").send_keys("line 1")
        self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, "#map-found-1 li")), 8, "a search shows 8 cues")
        longest = d.execute_script("return window.longestTask;")
        self.assertLess(longest, 1000, "no task held the page for a second or more")


class Downloads(PageCase):
    """What each download is named and typed, and the batch's zip."""

    # Records each Blob's type as the page makes an object URL of it.
    TYPES = """
        window.blobTypes = {};
        const make = URL.createObjectURL;
        URL.createObjectURL = (object) => {
            const url = make.call(URL, object);
            window.blobTypes[url] = object.type;
            return url;
        };"""

    def test_names_and_types(self):
        BROWSER.open("file://" + os.path.abspath(os.path.join(PAGE_DIR, "index.html")), self.TYPES)
        bare = os.path.join(WORK.name, "no-extension")
        write_bytes(bare, FIXTURES["cues.vtt"])
        rows = [  # file, job, download name, type
            ("crlf.srt", {"kind": "rates", "source": "23.976", "target": "25fps"}, "crlf.25fps.srt",
             "application/x-subrip"),
            ("crlf.srt", {"kind": "rates", "source": "23.976", "target": "24 fps"}, "crlf.24fps.srt", None),
            ("crlf.srt", {"kind": "rates", "source": "23.976", "target": "30000/1001"}, "crlf.29.97fps.srt", None),
            ("crlf.srt", {"kind": "rates", "source": "25", "target": "29,97"}, "crlf.29.97fps.srt", None),
            ("cues.vtt", {"kind": "shift", "shift": "1"}, "cues.shifted.vtt", "text/vtt"),
            ("cues.ass", {"kind": "shift", "shift": "1"}, "cues.shifted.ass", "text/x-ssa"),
            ("cues.sbv", {"kind": "shift", "shift": "1"}, "cues.shifted.sbv", "text/plain"),
            (bare, {"kind": "shift", "shift": "1"}, "no-extension.shifted.vtt", "text/vtt"),
        ]
        for path, job, name, kind in rows:
            with self.subTest(name):
                item = BROWSER.convert([FILES.get(path, path)], job=job)[0]
                link = item.find_element(By.CSS_SELECTOR, "a.download")
                self.assertEqual(link.get_attribute("download"), name)
                if kind is not None:
                    types = self.d.execute_script("return window.blobTypes;")
                    self.assertEqual(types[link.get_attribute("href")], kind)

    def test_save_all_as_one_zip(self):
        self.open("served")
        names = ["crlf.srt", "cues.vtt", "cues.ass", "crlf.srt"]
        items = BROWSER.convert([FILES[name] for name in names], job={"kind": "shift", "shift": "+1"})
        d = self.d
        d.find_element(By.ID, "zip").click()
        deadline = time.time() + 30
        while time.time() < deadline and not d.find_elements(By.CSS_SELECTOR, "#save-all a.download"):
            time.sleep(0.05)
        name, data = BROWSER.download(d.find_element(By.ID, "save-all"))
        self.assertEqual(name, "srtretime-results.zip")
        archive = zipfile.ZipFile(io.BytesIO(data))
        self.assertIsNone(archive.testzip())
        expected = ["crlf.shifted.srt", "cues.shifted.vtt", "cues.shifted.ass", "crlf.shifted (2).srt"]
        self.assertEqual(archive.namelist(), expected, "every result, under its download's name, made unique")
        for entry, item in zip(archive.infolist(), items):
            with self.subTest(entry.filename):
                self.assertEqual(entry.compress_type, zipfile.ZIP_STORED)
                self.assertEqual(archive.read(entry), BROWSER.download(item)[1])
        # The same archive with zip64 records, as one of 4 GiB or more has.
        data = base64.b64decode(d.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const entries = [{name: 'a.srt', blob: new Blob(['one\\r\\n'])}, {name: 'b \u00e9.vtt', blob: new Blob([])},
                             {name: 'c.ass', blob: new Blob([new Uint8Array(70000).fill(65)])}];
            srtretimeZip.build(entries, 1).then((zip) => {
                const reader = new FileReader();
                reader.onload = () => done(reader.result.split(',')[1]);
                reader.readAsDataURL(zip);
            });"""))
        archive = zipfile.ZipFile(io.BytesIO(data))
        self.assertIsNone(archive.testzip())
        self.assertEqual([(e.filename, e.file_size) for e in archive.infolist()],
                         [("a.srt", 5), ("b \u00e9.vtt", 0), ("c.ass", 70000)])
        self.assertEqual(archive.read("a.srt"), b"one\r\n")


class Controls(PageCase):
    def test_controls_and_labels(self):
        self.open("disk")
        d = self.d
        self.assertIsNotNone(d.find_element(By.ID, "convert").get_attribute("disabled"), "convert waits for a file")
        self.assertEqual(d.find_element(By.ID, "chosen").text, "", "no second 'no file chosen' text")
        for source, target in [("24", "25")]:
            d.find_element(By.ID, "source").clear()
            d.find_element(By.ID, "source").send_keys(source)
            d.find_element(By.ID, "target").clear()
            d.find_element(By.ID, "target").send_keys(target)
        d.find_element(By.ID, "swap").click()
        self.assertEqual((d.find_element(By.ID, "source").get_attribute("value"),
                          d.find_element(By.ID, "target").get_attribute("value")), ("25", "24"), "swap")
        for control in d.find_elements(By.CSS_SELECTOR, "input"):
            name = control.get_attribute("id")
            self.assertTrue(d.find_elements(By.CSS_SELECTOR, "label[for='%s']" % name), "a label for #" + name)

    def test_order_and_focus(self):
        self.open("disk")
        names = ["lf.srt", "crlf.srt", "sample.srt"]
        items = BROWSER.convert([FILES[name] for name in names], "23.976", "25")
        self.assertEqual([i.find_element(By.CSS_SELECTOR, ".name").text for i in items], names,
                         "results in the order chosen")
        self.assertEqual(self.d.execute_script("return document.activeElement;"), items[0],
                         "the keyboard focus on the first new result")

    def test_no_eval(self):
        """The policy lets WebAssembly compile and nothing else be
        evaluated: a string the page's own timer would evaluate is refused."""
        self.open("served")
        verdict = self.d.execute_async_script("""
            const done = arguments[arguments.length - 1];
            window.evaluated = false;
            document.addEventListener('securitypolicyviolation', (e) => done('refused: ' + e.violatedDirective), {once: true});
            try { setTimeout('window.evaluated = true'); } catch (e) { done('refused: ' + e.name); }
            setTimeout(() => done(window.evaluated ? 'evaluated' : 'not run'), 500);
        """)
        self.assertTrue(verdict.startswith("refused: script-src"), verdict)
        # The refusal is the browser's own console message; taken here.
        logged = BROWSER.console_errors()
        self.assertTrue(logged and all("Evaluating a string as JavaScript violates" in m for m in logged), logged)
        item = BROWSER.convert([FILES["crlf.srt"]], "23.976", "25")[0]
        self.assertTrue(self.words(item).startswith("Done: 3 timing lines retimed."), "and a conversion works")

    def test_contrast_in_both_schemes(self):
        self.open("disk")
        BROWSER.convert([FILES["crlf.srt"]], "23.976", "25")
        BROWSER.convert([FILES["crlf.srt"]], "abc", "25")  # a failure's words too
        for scheme in ("light", "dark"):
            for job in ("rates", "map"):  # each panel's boxes shown
                with self.subTest(scheme=scheme, job=job):
                    self.d.find_element(By.ID, "job-" + job).click()
                    if job == "map":
                        self.d.find_element(By.ID, "map-find-1").send_keys("00")
                    self.d.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                           {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
                    low = self.d.execute_script(page_driver.shim("contrast"))
                    self.assertEqual(low["text"], [], "every text reaches 4.5:1 in the %s scheme" % scheme)
                    self.assertEqual(low["edges"], [], "every control's edge reaches 3:1 in the %s scheme" % scheme)
        self.d.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


class Storage(PageCase):
    def test_results_are_stored_and_closed_pages_cleaned(self):
        self.open("served")
        BROWSER.convert([FILES["crlf.srt"], FILES["lf.srt"]], "23.976", "25")
        BROWSER.convert([FILES["crlf.srt"]], "abc", "25")  # refused: nothing stored
        stored = BROWSER.stored_files()
        folders = {path.split("/")[1] for path in stored if path.startswith("srtretime/")}
        self.assertEqual((len(stored), len(folders)), (2, 1), "each result a file of the page's folder: %r" % stored)
        self.open("served")  # closes the page, and opens it anew
        deadline = time.time() + 10
        while BROWSER.stored_files() and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(BROWSER.stored_files(), [], "the closed page's results go when a page opens")
        BROWSER.convert([FILES["sample.srt"]], "23.976", "25")
        stored = BROWSER.stored_files()
        self.assertTrue(len(stored) == 1 and stored[0].split("/")[1] not in folders, stored)

    def test_clear_results(self):
        self.open("served")
        BROWSER.convert([FILES["crlf.srt"], FILES["sample.srt"]], "23.976", "25")
        links = [a.get_attribute("href") for a in self.d.find_elements(By.CSS_SELECTOR, "#results a.download")]
        self.d.execute_script("""
            const revoke = URL.revokeObjectURL;
            window.revokedUrls = [];
            URL.revokeObjectURL = (url) => { window.revokedUrls.push(url); revoke.call(URL, url); };
        """)
        self.d.find_element(By.ID, "clear").click()
        self.assertEqual(BROWSER.results(), [], "clear results empties the list")
        revoked = self.d.execute_script("return window.revokedUrls;")
        self.assertTrue(len(links) == 2 and set(links) <= set(revoked), "each download's memory is let go")
        deadline = time.time() + 10
        while BROWSER.stored_files() and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(BROWSER.stored_files(), [], "and its stored file")


class Failures(PageCase):
    """Conversions whose reading or storing fails, in the middle of the run
    (a file larger than the worker's 1 MiB of staging) and at its end: the
    page says so, offers no download and keeps no file."""

    def convert_failing(self, where, words, *shims):
        large = os.path.join(WORK.name, "two-mebibytes.srt")
        write_bytes(large, FIXTURES["crlf.srt"] * ((2 << 20) // len(FIXTURES["crlf.srt"]) + 1))
        self.open(where, *shims)
        before = set(BROWSER.stored_files() or [])
        paths = [FILES["crlf.srt"], large]
        for path, item in zip(paths, BROWSER.convert(paths, "23.976", "25")):
            with self.subTest(os.path.basename(path)):
                self.assertIn(words, self.words(item))
                self.assertEqual(item.find_elements(By.CSS_SELECTOR, "a.download"), [], "no download")
        self.assertEqual(set(BROWSER.stored_files() or []) - before, set(), "no file kept")
        self.assertEqual(self.other_way_conversions(), len(paths), "every conversion met the failure")

    def test_full_storage(self):
        self.convert_failing("served", "the result could not be stored", "full_storage")

    def test_failing_flush(self):
        self.convert_failing("served", "the result could not be stored", "failing_flush")

    def test_unreadable_files_served(self):
        self.convert_failing("served", "choose it again", "plain_streams", "unreadable_files")

    def test_unreadable_files_from_disk(self):
        self.convert_failing("disk", "could not be read to its end", "plain_streams", "unreadable_files")

    def test_a_conversion_that_throws(self):
        self.open("served", "throwing_conversion")
        throws = os.path.join(WORK.name, "throws.srt")
        write_bytes(throws, FIXTURES["crlf.srt"])
        items = BROWSER.convert([throws, FILES["crlf.srt"]], "23.976", "25")
        self.assertIn("the converter failed (Error: a fault put in by the test)", self.words(items[0]))
        self.assertEqual(items[0].find_elements(By.CSS_SELECTOR, "a.download"), [], "no download")
        self.assertTrue(self.words(items[1]).startswith("Done: 3 timing lines retimed."), "the next file converts")
        self.assertEqual(self.other_way_conversions(), 1, "the fault was put in once")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PAGE_DIR = os.path.abspath(sys.argv[1])
    TOOL = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
