#!/usr/bin/python3
"""The page in a real browser: headless Chromium, driven by Selenium.

    web/test_page.py PAGE_DIR NATIVE_TOOL [--screenshot PNG] [--time FILE]

Opens PAGE_DIR/index.html twice: from disk, where the page keeps its
results in memory, and from a static server on this machine, where it
writes them to the browser's private storage. Each time it converts
fixture files at several rate pairs, and checks that every downloaded
file is byte for byte what the command-line tool NATIVE_TOOL writes for
the same arguments, that the words shown say what happened, and that the
page made no request beyond its own files. It then converts again with
the browser's suspending WebAssembly taken away from the worker, and
with its buffer-filling streams taken away, so that the ways the worker
takes in other browsers are tried here too. --screenshot saves a picture
of the page after a conversion; --time converts FILE at 23.976 -> 25 from
both places, beside the native tool, and prints how long each took. Ends
with a line "N passed, M failed".
"""
import argparse
import functools
import http.server
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

TIMING = b"00:01:00,000 --> 00:01:02,500"


def fixtures(folder, sample):
    """Files the page is tried on, with how many timing lines each has and
    how many of those must be left as they were at 25 -> 23.976."""
    block = b"1\r\n" + TIMING + b"\r\nHello\r\n\r\n"
    files = {
        "sample.srt": (open(sample, "rb").read(), None, 0),
        "crlf.srt": (block * 3, 3, 0),
        "lf.srt": (block.replace(b"\r\n", b"\n") * 3, 3, 0),
        "end-of-text.srt": (block + b"2\r\n00:01:05,000 --> 00:01:06,000\x1a\r\nafter\r\n" + block, 1, 0),
        "nul.srt": (block + b"00:01:00,000 --> 00:01:0\x00,500\n" + block, 2, 0),
        "hundred-hours.srt": (block + b"2\n99:00:00,000 --> 99:00:01,000\n", 2, 1),
        "first-unchanged.srt": (b"1\n99:00:00,000 --> 99:00:01,000\n" + block, 2, 1),
        "utf16.srt": (("\ufeff" + block.decode()).encode("utf-16-le"), 1, 0),
        # UTF-16 without its mark, as some editors save it: no timing line to see.
        "no-timing.srt": (block.decode().encode("utf-16-le"), 0, 0),
    }
    paths = {}
    for name, (data, _, _) in files.items():
        paths[name] = os.path.join(folder, name)
        with open(paths[name], "wb") as f:
            f.write(data)
    return paths, {name: (count, left) for name, (_, count, left) in files.items()}


def native_output(tool, path, source, target, folder):
    out = os.path.join(folder, "native-" + os.path.basename(path))
    status = subprocess.run([tool, path, source, target, out]).returncode
    data = open(out, "rb").read() if status == 0 else None
    return status, data


def make_driver(download_dir):
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=900,1300"]:
        options.add_argument(argument)
    options.add_experimental_option("prefs", {"download.default_directory": download_dir,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    return driver


# Code run in the page's worker before its own, taking away what the
# browser offers, so that the worker's other ways run in this browser too.
# Each marks the "done" message of a conversion that took the other way
# (the worker converts one file at a time).
MARK_DONE = """
const usedOtherWay = {value: false};
const post = self.postMessage.bind(self);
self.postMessage = (message, transfer) => {
    if (message && message.kind === 'done') {
        message = Object.assign({otherWay: usedOtherWay.value}, message);
        usedOtherWay.value = false;
    }
    post(message, transfer);
};
"""


def plain_streams(before_chunk):
    """Worker code that gives every file a plain stream (one that fills no
    buffer of the reader's) passing on the file's own chunks. Before each
    read, `before_chunk(controller, index)` runs; when it returns false,
    no chunk is read."""
    return MARK_DONE + """
const beforeChunk = %s;
const openStream = Blob.prototype.stream;
Blob.prototype.stream = function () {
    const reader = openStream.call(this).getReader();
    let index = 0;
    return new ReadableStream({async pull(controller) {
        if (!beforeChunk(controller, index++))
            return;
        const {value, done} = await reader.read();
        if (done)
            controller.close();
        else
            controller.enqueue(value);
    }});
};
""" % before_chunk


WITHOUT_SUSPENDING = MARK_DONE + """
delete WebAssembly.Suspending;
delete WebAssembly.promising;
const readSlice = FileReaderSync.prototype.readAsArrayBuffer;
FileReaderSync.prototype.readAsArrayBuffer = function (blob) {
    usedOtherWay.value = true;
    return readSlice.call(this, blob);
};
"""
WITHOUT_BYOB_STREAMS = plain_streams("""(controller, index) => {
    usedOtherWay.value = true;
    return true;
}""")
# A storage that takes nothing, as when the disk is full.
WITH_FULL_STORAGE = MARK_DONE + """
FileSystemSyncAccessHandle.prototype.write = function () {
    usedOtherWay.value = true;
    throw new DOMException('The storage is full.', 'QuotaExceededError');
};
"""
# A storage that takes the bytes but fails to make them last.
WITH_FAILING_FLUSH = MARK_DONE + """
FileSystemSyncAccessHandle.prototype.flush = function () {
    usedOtherWay.value = true;
    throw new DOMException('The storage is full.', 'QuotaExceededError');
};
"""
# A file that cannot be read past its first chunk, as when it is moved away.
WITH_UNREADABLE_FILES = plain_streams("""(controller, index) => {
    if (index === 0)
        return true;
    usedOtherWay.value = true;
    controller.error(new DOMException('The file is gone.', 'NotReadableError'));
    return false;
}""")


def worker_prelude(code):
    """A page script that starts every worker of the page with `code`, and
    counts the conversions that took the other way. The worker's script is
    a Blob, which a page from disk may not import into another worker, so
    the new worker's script is `code` and that Blob, joined."""
    return """
(() => {
    const scripts = new Map();
    const createObjectURL = URL.createObjectURL;
    URL.createObjectURL = (object) => {
        const url = createObjectURL.call(URL, object);
        if (object instanceof Blob && object.type === 'text/javascript')
            scripts.set(url, object);
        return url;
    };
    const Original = window.Worker;
    window.otherWayConversions = 0;
    window.Worker = function (url, options) {
        const source = new Blob([%s, scripts.get(String(url))], {type: 'text/javascript'});
        const worker = new Original(createObjectURL.call(URL, source), options);
        worker.addEventListener('message', (event) => {
            if (event.data && event.data.otherWay)
                window.otherWayConversions++;
        });
        return worker;
    };
})();
""" % json.dumps(code + "\n")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    """A static server for `folder` on a free local port, in a thread;
    returns the server and its address."""
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


class PageTest:
    def __init__(self, page, tool, work):
        self.page = "file://" + os.path.abspath(os.path.join(page, "index.html"))
        self.origins = ("file:", "blob:", "data:")
        self.tool = tool
        self.work = work
        self.passed = 0
        self.failed = 0
        self.downloads = os.path.join(work, "downloads")
        os.makedirs(self.downloads)
        self.driver = make_driver(self.downloads)

    def check(self, condition, what):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print("FAILED: " + what)

    def open(self, page=None, prelude=None):
        """Opens the page (the one opened last when `page` is None); the
        page open before it is closed. `prelude` runs before the page's
        own scripts."""
        self.page = page or self.page
        script = None
        if prelude is not None:
            script = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": prelude})
        self.driver.get(self.page)
        if script is not None:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", script)
        self.driver.execute_cdp_cmd("Page.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.downloads})

    def convert(self, paths, source, target, timeout=120):
        """Converts `paths` at the given rates; returns the result items."""
        d = self.driver
        for field, value in (("source", source), ("target", target)):
            box = d.find_element(By.ID, field)
            box.clear()
            box.send_keys(value)
        files = d.find_element(By.ID, "files")
        d.execute_script("arguments[0].value = '';", files)  # a new choice, not more files
        files.send_keys("\n".join(paths))
        before = len(d.find_elements(By.CSS_SELECTOR, "#results > li"))
        d.find_element(By.ID, "convert").click()
        deadline = time.time() + timeout
        while time.time() < deadline:
            items = d.find_elements(By.CSS_SELECTOR, "#results > li")[before:]
            if len(items) == len(paths) and all(
                    ("done" in (i.get_attribute("class") or "") or "failed" in (i.get_attribute("class") or ""))
                    for i in items):
                # Listed in the order chosen, the keyboard focus on the first.
                self.check([i.find_element(By.CSS_SELECTOR, ".name").text for i in items] ==
                           [os.path.basename(p) for p in paths], "results in the order chosen")
                self.check(d.execute_script("return document.activeElement;") == items[0],
                           "the focus is on the first new result")
                return items
            time.sleep(0.1)
        raise TimeoutError("the page did not finish converting " + ", ".join(paths) + "; it shows: " +
                           d.find_element(By.ID, "results").text)

    def download(self, item):
        link = item.find_element(By.CSS_SELECTOR, "a.download")
        name = link.get_attribute("download")
        target = os.path.join(self.downloads, name)
        if os.path.exists(target):
            os.remove(target)
        link.click()
        deadline = time.time() + 30
        while time.time() < deadline:
            if os.path.exists(target) and not os.path.exists(target + ".crdownload"):
                return name, open(target, "rb").read()
            time.sleep(0.05)
        raise TimeoutError("no download of " + name)

    def run_case(self, paths, expectations, source, target):
        items = self.convert(list(paths.values()), source, target)
        for (name, path), item in zip(paths.items(), items):
            what = "%s at %s -> %s" % (name, source, target)
            status_text = item.find_element(By.CSS_SELECTOR, ".status").text
            status, expected = native_output(self.tool, path, source, target, self.work)
            if status != 0:
                self.check("Not converted" in status_text and "rate" in status_text,
                           what + ": says why it was not converted (" + status_text + ")")
                self.check(not item.find_elements(By.CSS_SELECTOR, "a.download"), what + ": offers no download")
                continue
            got_name, got = self.download(item)
            rate = re.sub(r"[^0-9A-Za-z.,_-]", "_", target)
            self.check(got_name == name[:-4] + "." + rate + "fps.srt", what + ": download named " + got_name)
            self.check(got == expected, what + ": downloaded bytes equal the tool's")
            count, left = expectations[name]
            if count == 0:
                self.check(status_text.startswith("Nothing retimed: no timing line") and "byte-order mark" in status_text,
                           what + ": says plainly that it found no timing line: " + status_text)
            elif count is not None:
                retimed = count - (left if (source, target) == ("25", "23.976") else 0)
                self.check(re.search(r"^Done: %d timing lines? retimed" % retimed, status_text) is not None,
                           what + ": says " + status_text)
                if left and (source, target) == ("25", "23.976"):
                    self.check("%d line left as it was because a new stamp would not fit" % left in status_text,
                               what + ": says the line left as it was: " + status_text)
            text = open(path, "rb").read()
            if text.startswith(b"\xff\xfe"):
                text = text.decode("utf-16").encode()
            first = next((l for l in text.split(b"\n") if re.match(rb"^\d\d:\d\d:\d\d,\d\d\d --> ", l)), None)
            shown = [e.text for e in item.find_elements(By.CSS_SELECTOR, ".sample code")]
            labels = [e.text for e in item.find_elements(By.CSS_SELECTOR, ".sample dt")]
            if first is None or count == 0:
                self.check(not shown, what + ": shows no cue: " + repr(shown))
            elif name == "first-unchanged.srt" and (source, target) == ("25", "23.976"):
                self.check(shown == [first.decode()] and labels[0].startswith("First cue, left as it was"),
                           what + ": shows the first cue as left as it was: " + repr(labels + shown))
            elif b"\x1a" not in first:
                self.check(len(shown) == 2 and shown[0] == first.rstrip(b"\r").decode() and
                           labels == ["First cue before", "after"],
                           what + ": shows the first cue before: " + repr(labels + shown))
                if len(shown) == 2:
                    after = shown[1] + "\r\n"
                    encoded = (after.encode("utf-16-le") if name == "utf16.srt" else after.encode())
                    self.check(encoded in got, what + ": and after: " + shown[1])

    def check_no_requests(self):
        outside = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                url = message["params"]["request"]["url"]
                if not url.startswith(self.origins):
                    outside.append(url)
        self.check(not outside, "the page made no request beyond its own files: " + ", ".join(outside))

    def stored_files(self):
        """The files in the browser's private storage of the open page, as
        their paths; None where the page may not use it (from disk)."""
        return self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            async function list(folder, path, found) {
                for await (const [name, entry] of folder.entries()) {
                    if (entry.kind === 'directory')
                        await list(entry, path + name + '/', found);
                    else
                        found.push(path + name);
                }
                return found;
            }
            navigator.storage.getDirectory().then((root) => list(root, '', [])).then(done, () => done(null));
        """)

    def check_console(self):
        errors = [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.check(not errors, "no errors in the console: " + "; ".join(errors))


def check_page(test, paths, expectations):
    """The cases of the open page: every fixture at every rate form, the
    unusable rates, the swap button and the labels."""
    d = test.driver
    test.check(d.find_element(By.ID, "convert").get_attribute("disabled") is not None, "convert waits for a file")
    test.check(d.find_element(By.ID, "chosen").text == "", "no second 'no file chosen' beside the file input's own")
    # The policy lets WebAssembly compile, and nothing else be evaluated:
    # a string the page's own timer would evaluate is refused.
    verdict = d.execute_async_script("""
        const done = arguments[arguments.length - 1];
        window.evaluated = false;
        document.addEventListener('securitypolicyviolation', (e) => done('refused: ' + e.violatedDirective), {once: true});
        try { setTimeout('window.evaluated = true'); } catch (e) { done('refused: ' + e.name); }
        setTimeout(() => done(window.evaluated ? 'evaluated' : 'not run'), 500);
    """)
    test.check(verdict.startswith("refused: script-src"), "a string is not evaluated under the page's policy: " + verdict)
    # The refusal is the browser's console message of its own; taken here,
    # so that the console is otherwise clean.
    logged = [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]
    test.check(logged and all("Evaluating a string as JavaScript violates" in m for m in logged),
               "the console says only that the string was refused: %r" % logged)
    for source, target in [("23.976", "25"), ("25", "23.976"), ("23,976", "25"), ("24000/1001", "25"),
                           ("25", "30000/1001")]:
        test.run_case(paths, expectations, source, target)
    test.run_case({"crlf.srt": paths["crlf.srt"]}, expectations, "abc", "25")
    test.run_case({"crlf.srt": paths["crlf.srt"]}, expectations, "25", "0")
    # Rate texts of any length read as the tool reads them: the first is
    # too large to be a double, the second a small rate well above zero.
    test.run_case({"crlf.srt": paths["crlf.srt"]}, expectations, "1" + "0" * 320, "25")
    test.run_case({"crlf.srt": paths["crlf.srt"]}, expectations, "0." + "0" * 300 + "1", "1e-300")
    # The swap button exchanges the two rates.
    d.find_element(By.ID, "source").clear()
    d.find_element(By.ID, "source").send_keys("24")
    d.find_element(By.ID, "target").clear()
    d.find_element(By.ID, "target").send_keys("25")
    d.find_element(By.ID, "swap").click()
    test.check((d.find_element(By.ID, "source").get_attribute("value"),
                d.find_element(By.ID, "target").get_attribute("value")) == ("25", "24"), "swap exchanges the rates")
    # Every control has a label.
    for control in d.find_elements(By.CSS_SELECTOR, "input"):
        labelled = d.find_elements(By.CSS_SELECTOR, "label[for='%s']" % control.get_attribute("id"))
        test.check(bool(labelled), "a label for #" + control.get_attribute("id"))


CONTRAST = """
// The contrast of every visible text of the page against the colour
// behind it (the nearest background that is not transparent), by the
// WCAG formula; disabled controls are exempt.
function channel(c) { c /= 255; return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4); }
function luminance(rgb) { return 0.2126 * channel(rgb[0]) + 0.7152 * channel(rgb[1]) + 0.0722 * channel(rgb[2]); }
function parse(colour) { const m = colour.match(/[0-9.]+/g).map(Number); return {rgb: m.slice(0, 3), alpha: m.length > 3 ? m[3] : 1}; }
function behind(element) {
    for (let e = element; e; e = e.parentElement) {
        const c = parse(getComputedStyle(e).backgroundColor);
        if (c.alpha > 0) return c.rgb;
    }
    return parse(getComputedStyle(document.documentElement).backgroundColor).rgb;
}
const low = [];
for (const e of document.querySelectorAll('body *')) {
    const own = Array.from(e.childNodes).some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
    if (!own || e.offsetParent === null || e.disabled) continue;
    const a = luminance(parse(getComputedStyle(e).color).rgb), b = luminance(behind(e));
    const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    if (ratio < 4.5) low.push(e.tagName + '.' + e.className + ' ' + ratio.toFixed(2) + ': ' + e.textContent.slice(0, 30));
}
return low;
"""


def check_contrast(test):
    """Every text of the page, results shown, reaches 4.5:1 in the light
    and the dark scheme."""
    for scheme in ("light", "dark"):
        test.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
        low = test.driver.execute_script(CONTRAST)
        test.check(not low, "every text reaches 4.5:1 in the %s scheme: %r" % (scheme, low))
    test.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


def check_clear(test):
    """Clear results empties the list, lets go of the downloads' memory and
    removes the page's stored results."""
    d = test.driver
    links = [a.get_attribute("href") for a in d.find_elements(By.CSS_SELECTOR, "#results a.download")]
    d.execute_script("""
        const revoke = URL.revokeObjectURL;
        window.revokedUrls = [];
        URL.revokeObjectURL = (url) => { window.revokedUrls.push(url); revoke.call(URL, url); };
    """)
    d.find_element(By.ID, "clear").click()
    test.check(not d.find_elements(By.CSS_SELECTOR, "#results > li"), "clear results empties the list")
    revoked = d.execute_script("return window.revokedUrls;")
    test.check(links and set(links) <= set(revoked), "every cleared download's memory is let go: %d of %d"
               % (len(set(links) & set(revoked)), len(links)))
    deadline = time.time() + 10
    stored = test.stored_files()
    while stored and time.time() < deadline:
        time.sleep(0.1)
        stored = test.stored_files()
    test.check(not stored, "clear results removes the stored results: %r" % stored)


# A conversion that throws in the worker: the file named throws.srt.
WITH_A_THROWING_CONVERSION = MARK_DONE + """
const openStream = Blob.prototype.stream;
Blob.prototype.stream = function () {
    if (this.name === 'throws.srt') {
        usedOtherWay.value = true;
        throw new Error('a fault put in by the test');
    }
    return openStream.call(this);
};
"""


def check_thrown(test, page, paths, expectations):
    """A conversion that throws is shown as failed on its file, and the
    files after it still convert."""
    test.open(page, worker_prelude(WITH_A_THROWING_CONVERSION))
    throws = os.path.join(os.path.dirname(paths["crlf.srt"]), "throws.srt")
    with open(throws, "wb") as f:
        f.write(open(paths["crlf.srt"], "rb").read())
    items = test.convert([throws, paths["crlf.srt"]], "23.976", "25")
    status_text = items[0].find_element(By.CSS_SELECTOR, ".status").text
    test.check("the converter failed" in status_text and "a fault put in by the test" in status_text,
               "a conversion that throws says so: " + status_text)
    test.check(not items[0].find_elements(By.CSS_SELECTOR, "a.download"), "a conversion that throws offers no download")
    test.check("Done: 3 timing lines retimed" in items[1].find_element(By.CSS_SELECTOR, ".status").text,
               "the file after it converts")
    test.check(test.driver.execute_script("return window.otherWayConversions;") == 1,
               "the fault was put in once")


def check_storage(test, paths, expectations):
    """The served page keeps each result as a file of its own folder in the
    private storage, keeps none that failed, and removes the folder of a
    page once it has closed."""
    stored = test.stored_files()
    folders = {path.split("/")[1] for path in stored or [] if path.startswith("srtretime/")}
    # Every fixture at five rate pairs and one file at a rate given in 303
    # characters; none for the unusable rates.
    test.check(stored is not None and len(stored) == len(paths) * 5 + 1 and len(folders) == 1,
               "each result of the served page is a file of its own folder: %r" % stored)
    test.open()  # closes the page, and opens it anew
    # The closed page's results go as soon as the new page is ready.
    deadline = time.time() + 10
    while time.time() < deadline and test.stored_files():
        time.sleep(0.1)
    test.check(not test.stored_files(), "the closed page's results are removed when a page opens")
    test.run_case({"sample.srt": paths["sample.srt"]}, expectations, "23.976", "25")
    stored_now = test.stored_files() or []
    test.check(len(stored_now) == 1 and stored_now[0].split("/")[1] not in folders,
               "the closed page's folder is removed, the new page's file kept: %r" % stored_now)


def check_other_way(test, page, prelude, what, paths, expectations):
    """The page's conversions the way a browser without some feature makes
    them: the same bytes and the same words."""
    test.open(page, prelude)
    for source, target in [("23.976", "25"), ("25", "23.976")]:
        test.run_case(paths, expectations, source, target)
    took = test.driver.execute_script("return window.otherWayConversions;")
    test.check(took == 2 * len(paths), "%s: every conversion took that way (%r)" % (what, took))


def check_failure(test, page, prelude, what, paths, words):
    """Conversions whose reading or writing fails: the page says so, offers
    no download and keeps no file in its storage."""
    test.open(page, prelude)
    before = set(test.stored_files() or [])
    items = test.convert(paths, "23.976", "25")
    for path, item in zip(paths, items):
        status_text = item.find_element(By.CSS_SELECTOR, ".status").text
        name = "%s, %s" % (what, os.path.basename(path))
        test.check(words in status_text, name + ": says " + status_text)
        test.check(not item.find_elements(By.CSS_SELECTOR, "a.download"), name + ": offers no download")
    kept = set(test.stored_files() or []) - before
    test.check(not kept, what + ": no file kept: %r" % sorted(kept))
    took = test.driver.execute_script("return window.otherWayConversions;")
    test.check(took == len(paths), "%s: every conversion met the failure (%r)" % (what, took))


def time_native(tool, path, work):
    """The native tool's time for `path` at 23.976 -> 25: the median of 5 runs."""
    seconds = []
    for _ in range(5):
        started = time.perf_counter()
        subprocess.run([tool, path, "23.976", "25", os.path.join(work, "native-large.srt")], check=True)
        seconds.append(time.perf_counter() - started)
    os.remove(os.path.join(work, "native-large.srt"))
    median = sorted(seconds)[2]
    print("native tool: %s converted in %.3f s (median of 5)" % (path, median))
    return median


def time_large_file(test, path, where, native):
    started = time.time()
    items = test.convert([os.path.abspath(path)], "23.976", "25", timeout=600)
    elapsed = time.time() - started
    test.check("Done" in items[0].find_element(By.CSS_SELECTOR, ".status").text, "the large file converts")
    seconds = float(items[0].get_attribute("data-seconds"))
    print("page %s: %s converted in %.3f s from the click to the result, %.1f times the native tool's "
          "(%.2f s as the test saw it)" % (where, path, seconds, seconds / native, elapsed))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("tool")
    parser.add_argument("--screenshot")
    parser.add_argument("--time")
    args = parser.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    sample = os.path.join(here, "..", "examples", "sample.srt")
    server, address = serve(args.page)
    with tempfile.TemporaryDirectory() as work:
        paths, expectations = fixtures(work, sample)
        test = PageTest(args.page, os.path.abspath(args.tool), work)
        test.origins += (address,)
        try:
            test.open()
            test.check(test.stored_files() is None, "the page from disk has no private storage")
            check_page(test, paths, expectations)
            native = time_native(test.tool, args.time, work) if args.time else None
            if args.time:
                time_large_file(test, args.time, "from disk", native)
            if args.screenshot:
                test.open()
                test.run_case({"sample.srt": paths["sample.srt"]}, expectations, "23.976", "25")
                test.driver.save_screenshot(args.screenshot)
            check_contrast(test)
            disk_page = test.page
            test.open(address + "index.html")
            check_page(test, paths, expectations)
            check_storage(test, paths, expectations)
            check_clear(test)
            if args.time:
                time_large_file(test, args.time, "served", native)
            check_other_way(test, disk_page, worker_prelude(WITHOUT_SUSPENDING),
                            "from disk, with no suspending WebAssembly (slices read synchronously)", paths, expectations)
            check_other_way(test, address + "index.html", worker_prelude(WITHOUT_BYOB_STREAMS),
                            "served, with no stream that fills a buffer of ours", paths, expectations)
            # A file of more than the worker's 1 MiB of staging fails in the
            # middle of the run, a small one when the output is finished.
            large = os.path.join(work, "two-mebibytes.srt")
            with open(large, "wb") as f:
                f.write(open(paths["crlf.srt"], "rb").read() * ((2 << 20) // os.path.getsize(paths["crlf.srt"]) + 1))
            failing = [paths["crlf.srt"], large]
            check_failure(test, address + "index.html", worker_prelude(WITH_FULL_STORAGE), "a full storage",
                          failing, "the result could not be stored")
            check_failure(test, address + "index.html", worker_prelude(WITH_FAILING_FLUSH), "a failing flush",
                          failing, "the result could not be stored")
            check_failure(test, address + "index.html", worker_prelude(WITH_UNREADABLE_FILES), "unreadable files",
                          failing, "choose it again")
            check_failure(test, disk_page, worker_prelude(WITH_UNREADABLE_FILES), "unreadable files from disk",
                          failing, "could not be read to its end")
            check_thrown(test, address + "index.html", paths, expectations)
            test.check_no_requests()
            test.check_console()
        finally:
            test.driver.quit()
            server.shutdown()
        print("%d passed, %d failed" % (test.passed, test.failed))
        return 1 if test.failed else 0


if __name__ == "__main__":
    sys.exit(main())
