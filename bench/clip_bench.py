"""Seconds from scoopClip to the native host's answer, in headless Chromium with the extension:
a 200 KB page with 20 pictures (and the test page's five), the collector importing it headless
in the "all" mode. Prints the median of several clips after a warm-up one.

    clip_bench.py SOURCE_DIR BIN_DIR
"""

import os
import statistics
import sys

SOURCE_DIR, BIN_DIR = sys.argv[1:3]
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "clip"))
import browser_harness as harness  # noqa: E402

# The target. First measurements on this machine (2 cores shared by several builds, load 5-17):
# median 0.8-0.9 s, of which the browser's own collecting and fetching is about 0.2 s and the
# rest the host and the collector (starting the library, the cache batch, the headless dialog,
# the archive update). A flush per cached file cost another 0.4 s, hence one flush per clip.
# 2 s leaves room for a loaded machine and still catches a clip path that went slow, e.g. a
# flush or copy per piece, a blocking read of the whole clip, or a dialog that waits.
TARGET_SECONDS = 2.0
RUNS = 5


def main():
    if not os.path.exists(harness.CHROMIUM):
        print("bench clip_200k_20pics: skipped, chromium is not installed")
        return 0
    fixture = harness.Fixture(SOURCE_DIR, BIN_DIR, "path=Travel/Hills and lakes;radio=allmode;click=closebtn")
    files, _ = harness.login_page_files(padding=200_000, pictures=20)
    server = harness.PageServer(files)
    browser = None
    try:
        browser = harness.Chromium(fixture, os.path.join(SOURCE_DIR, "extension"), server.url("/login?next=/page.html"))
        times = []
        for run in range(RUNS + 1):
            answer, seconds = browser.clip(server.url("/page.html"))
            if not answer.get("ok") or answer.get("failed"):
                print(f"bench clip_200k_20pics: the clip failed: {answer}")
                return 1
            if run > 0:
                times.append(seconds)
        page_kb = len(files["/page.html"][1]) // 1024
        print(f"clip of a {page_kb} KB page with {answer['resources']} resources: "
              + ", ".join(f"{t:.3f}" for t in times) + " s")
        print(f"bench clip_200k_20pics: {statistics.median(times):.3f} (target <= {TARGET_SECONDS})")
        return 0
    finally:
        if browser:
            browser.close()
        server.close()
        fixture.close()


if __name__ == "__main__":
    sys.exit(main())
