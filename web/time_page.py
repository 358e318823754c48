#!/usr/bin/python3
"""Times the page on a large file, and takes its picture.

    web/time_page.py PAGE_DIR NATIVE_TOOL [--time FILE] [--screenshot PNG]

--time converts FILE at 23.976 -> 25 with the native tool (the median of
5 runs), then in the page opened from disk and served from a static
server on this machine, and prints the time each took, measured in the
page from the click on Convert to the result. --screenshot saves a
picture of the page after converting the bundled sample.
"""
import argparse
import os
import subprocess
import tempfile
import time

from selenium.webdriver.common.by import By

import page_driver


def time_native(tool, path, work):
    seconds = []
    for _ in range(5):
        started = time.perf_counter()
        subprocess.run([tool, "--from", "23.976", "--to", "25", path, os.path.join(work, "native-large.srt")],
                       check=True)
        seconds.append(time.perf_counter() - started)
    os.remove(os.path.join(work, "native-large.srt"))
    median = sorted(seconds)[2]
    print("native tool: %s converted in %.3f s (median of 5)" % (path, median))
    return median


def time_page(browser, url, path, where, native):
    browser.open(url)
    started = time.time()
    item = browser.convert([os.path.abspath(path)], "23.976", "25", timeout=600)[0]
    elapsed = time.time() - started
    words = item.find_element(By.CSS_SELECTOR, ".status").text
    if not words.startswith("Done"):
        raise SystemExit("the large file did not convert: " + words)
    seconds = float(item.get_attribute("data-seconds"))
    print("page %s: %s converted in %.3f s from the click to the result, %.1f times the native tool's "
          "(%.2f s as the script saw it)" % (where, path, seconds, seconds / native, elapsed))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("tool")
    parser.add_argument("--time")
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    disk = "file://" + os.path.abspath(os.path.join(args.page, "index.html"))
    server = page_driver.StaticServer(args.page)
    with tempfile.TemporaryDirectory() as work:
        browser = page_driver.Browser(work)
        try:
            if args.time:
                native = time_native(os.path.abspath(args.tool), args.time, work)
                time_page(browser, disk, args.time, "from disk", native)
                time_page(browser, server.address + "index.html", args.time, "served", native)
            if args.screenshot:
                browser.open(disk)
                sample = os.path.join(page_driver.HERE, "..", "examples", "sample.srt")
                browser.convert([os.path.abspath(sample)], "23.976", "25")
                browser.driver.save_screenshot(args.screenshot)
        finally:
            browser.quit()
            server.close()


if __name__ == "__main__":
    main()
