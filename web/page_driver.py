"""Drives the page in headless Chromium through Selenium, for the browser
test (test_page.py) and the timing script (time_page.py)."""
import functools
import http.server
import json
import os
import shutil
import subprocess
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

HERE = os.path.dirname(os.path.abspath(__file__))
SHIMS = os.path.join(HERE, "test_shims")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def shim(name):
    with open(os.path.join(SHIMS, name + ".js"), encoding="utf-8") as f:
        return f.read()


def worker_prelude(*names):
    """A page script that starts every worker of the page with the shims
    `names` (after mark_done), and counts the conversions they marked."""
    code = "\n".join(shim(name) for name in ("mark_done",) + names) + "\n"
    return shim("worker_prelude").replace("WORKER_CODE", json.dumps(code))


def find_program(name, fallback):
    return shutil.which(name) or fallback


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class StaticServer:
    """The page's folder served on a free port of this machine, in a thread."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.address = "http://127.0.0.1:%d/" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Browser:
    """One headless Chromium, its downloads in `downloads`."""

    def __init__(self, downloads):
        self.downloads = downloads
        options = Options()
        options.binary_location = os.environ.get("CHROMIUM", find_program("chromium", "/usr/bin/chromium"))
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=900,1300"]:
            options.add_argument(argument)
        options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                                  "download.prompt_for_download": False})
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        driver_path = os.environ.get("CHROMEDRIVER", find_program("chromedriver", "/usr/bin/chromedriver"))
        self.driver = webdriver.Chrome(service=Service(driver_path), options=options)

    def quit(self):
        self.driver.quit()

    def open(self, url, prelude=None):
        """Opens the page at `url` anew (the page open before is closed);
        `prelude` runs before the page's own scripts. The logs of what
        came before are dropped."""
        script = None
        if prelude is not None:
            script = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": prelude})
        self.driver.get(url)
        if script is not None:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", script)
        self.driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": self.downloads})

    def drain_logs(self):
        self.driver.get_log("performance")
        self.driver.get_log("browser")

    def results(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "#results > li")

    def choose(self, paths, timeout=30):
        """Chooses `paths` as the page's files, and waits until the page has
        listed the first file's cues for a sync and filled in the first and
        last."""
        d = self.driver
        files = d.find_element(By.ID, "files")
        d.execute_script("arguments[0].value = '';", files)  # a new choice, not more files
        files.send_keys("\n".join(paths))
        deadline = time.time() + timeout
        while time.time() < deadline and d.execute_script("return document.body.dataset.cues;") != "listed":
            time.sleep(0.05)

    def convert(self, paths, source=None, target=None, timeout=120, job=None):
        """Converts `paths` at the given rates, or as `job` says (a dict:
        "kind" shift or map, and the fields' values by id, such as
        {"kind": "shift", "shift": "-2.5"}; "line-ends" and "format" too);
        returns their result items, in the order of the list, once every
        one has finished."""
        d = self.driver
        job = dict(job or {"kind": "rates", "source": source, "target": target})
        d.find_element(By.ID, "job-" + job.pop("kind")).click()
        d.execute_script("document.getElementById('line-ends').value = arguments[0];", job.pop("line-ends", "keep"))
        d.execute_script("document.getElementById('format').value = arguments[0];", job.pop("format", "auto"))
        self.choose(paths)
        for field, value in job.items():
            if value is None:
                continue
            box = d.find_element(By.ID, field)
            box.clear()
            box.send_keys(value)
        before = len(self.results())
        d.find_element(By.ID, "convert").click()
        deadline = time.time() + timeout
        while time.time() < deadline:
            items = self.results()[before:]
            if len(items) == len(paths) and all(
                    {"done", "failed", "unchanged"} & set((i.get_attribute("class") or "").split()) for i in items):
                return items
            time.sleep(0.1)
        raise TimeoutError("the page did not finish converting " + ", ".join(paths) + "; it shows: " +
                           d.find_element(By.ID, "results").text)

    def download(self, item):
        """Clicks the item's download link; returns the name and the bytes."""
        link = item.find_element(By.CSS_SELECTOR, "a.download")
        name = link.get_attribute("download")
        target = os.path.join(self.downloads, name)
        if os.path.exists(target):
            os.remove(target)
        link.click()
        deadline = time.time() + 30
        while time.time() < deadline:
            if os.path.exists(target) and not os.path.exists(target + ".crdownload"):
                return name, read_bytes(target)
            time.sleep(0.05)
        raise TimeoutError("no download of " + name)

    def stored_files(self):
        """The files in the private storage of the open page, as paths;
        None where the page may not use it (opened from disk)."""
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

    def outside_requests(self, origins):
        """The requests since the last look that went beyond `origins`."""
        outside = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                url = message["params"]["request"]["url"]
                if not url.startswith(origins):
                    outside.append(url)
        return outside

    def console_errors(self):
        return [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]


def native_output(tool, path, args, folder):
    """The command-line tool's status and output for the same options."""
    out = os.path.join(folder, "native-" + os.path.basename(path))
    if os.path.exists(out):
        os.remove(out)
    status = subprocess.run([tool] + list(args) + [path, out]).returncode
    data = read_bytes(out) if status == 0 else None
    return status, data
