"""A real browser clips a page whose pictures need a login into a private box.

The page on 127.0.0.1 has a picture behind the login cookie, a srcset, a lazy picture far below
the fold, a stylesheet with a background picture, a link and a script. The browser runs
headless with the extension and a private profile; the collector runs headless, filing the page
under Travel/Hills and lakes in the "all" mode. Checked: the extension's answer; the tree's new
node; the archive holding the page and every picture byte for byte; the stored page pointing at
stored entries only, with the page's scripts gone; the URL cache holding every resource; and, in
Chromium, the stored page rendering offline like the live page, two clips at once each getting
a dialog of its own, and a clip of the selection only.

    browser_clip_test.py chromium|firefox|chromium-long-dialog SOURCE_DIR BIN_DIR
Exits 77 (skipped) when the browser is not installed.
"""

import os
import re
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_harness as harness  # noqa: E402

FOLDER = "Travel/Hills and lakes"
SCRIPT = "path=Travel/Hills and lakes;radio=allmode;click=closebtn"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def run(kind, source_dir, bin_dir):
    fixture = harness.Fixture(source_dir, bin_dir, SCRIPT)
    files, pictures = harness.login_page_files()
    server = harness.PageServer(files)
    before = set(zipfile.ZipFile(fixture.archive()).namelist())
    browser = None
    try:
        try:
            browser = harness.start_browser(kind, fixture, os.path.join(source_dir, "extension"),
                                            server.url("/login?next=/page.html"))
        except FileNotFoundError:
            print(f"{kind} is not installed: skipped")
            return harness.SKIP
        answer, seconds = browser.clip(server.url("/page.html"))
        print(f"{kind}: answer {answer} after {seconds:.2f} s")

        check(answer.get("ok") is True and answer.get("error") is None, f"the clip failed: {answer}")
        check(answer.get("stored") == FOLDER + "/Hills walk", f"stored where? {answer.get('stored')}")
        check(answer.get("failed") == [], f"resources were lost: {answer.get('failed')}")

        tree = fixture.box_tree()
        check(re.search(r"^  Hills and lakes .*\n    Hills walk  \[htmlfiles\]", tree, re.M),
              "the tree has no new node below Hills and lakes:\n" + tree)

        archive = zipfile.ZipFile(fixture.archive())
        check(archive.testzip() is None, "the archive does not test clean")
        added = [n for n in archive.namelist() if n not in before]
        pages = [n for n in added if n.endswith(".htm")]
        check(len(pages) == 1, f"expected one new page entry, got {added}")
        contents = {name: archive.read(name) for name in added}
        # The pictures the page shows: the one behind the login, the srcset's 1x candidate, the
        # lazy one far below the fold.
        for path in ("/pics/top.png", "/pics/small.png", "/pics/lazy.png", "/pics/bg.png"):
            check(pictures[path] in contents.values(), f"{path} is not in the archive byte for byte")

        page = contents[pages[0]].decode("utf-8")
        check("<script" not in page.lower(), "the stored page still has a script")
        check('data-ran="yes"' in page, "the page was not taken after its own scripts ran")
        sources = re.findall(r'<img[^>]*\ssrc="([^"]*)"', page)
        check(len(sources) == 3, f"the stored page has {len(sources)} pictures")
        for src in sources:
            check(src in archive.namelist(), f"the stored page's picture {src} is not a stored entry")
        # Style sheets and the pictures they name point at stored entries too.
        sheets = re.findall(r'<link[^>]*\shref="([^"]*)"', page)
        check(sheets and all(sheet in archive.namelist() for sheet in sheets),
              f"the stored page's style sheets are not stored entries: {sheets}")
        for sheet in sheets:
            for ref in re.findall(r"url\(['\"]?([^'\")]+)", contents[sheet].decode("utf-8")):
                check(ref in archive.namelist(), f"{sheet} names {ref}, which is not a stored entry")
        check("srcset" not in page and 'loading="lazy"' not in page,
              "the stored page would choose its own pictures again")

        cache_dir = os.path.join(fixture.dir, "urlcache")
        index = dict(line.split("\t", 1) for line in open(os.path.join(cache_dir, "index")).read().splitlines())
        for path in ("/pics/top.png", "/pics/small.png", "/pics/lazy.png", "/pics/bg.png", "/style.css"):
            url = server.url(path)
            check(url in index, f"{url} is not in the URL cache")
            with open(os.path.join(cache_dir, index[url]), "rb") as f:
                check(f.read() == files[path][1], f"the cached copy of {url} differs")
        leftovers = [n for n in os.listdir(cache_dir) if n.endswith((".part", ".start", ".tmp"))]
        check(not leftovers, f"half-written cache entries were left: {leftovers}")
        check(all(cookie for path, cookie in server.requests if path.startswith("/pics/")) and
              any(path.startswith("/pics/") for path, _ in server.requests),
              "pictures were fetched without the login cookie")
        if kind == "chromium":
            # Two clips at once: each gets a host process and a dialog of its own.
            session = browser.worker_session()
            tab = browser.tab_id(session, server.url("/page.html"))
            answers = browser.evaluate(session, f"Promise.all([scoopClip({tab}), scoopClip({tab})])")
            check(all(a.get("stored") == FOLDER + "/Hills walk" for a in answers), f"concurrent clips: {answers}")
            check(fixture.box_tree().count("    Hills walk  [htmlfiles]") == 3, "concurrent clips: not three nodes")

            # "Selection only": the heading and the first picture, nothing else of the page.
            earlier = set(zipfile.ZipFile(fixture.archive()).namelist())
            browser.evaluate(browser.page_session(server.url("/page.html")), """(() => {
                const range = document.createRange();
                range.setStartBefore(document.querySelector("h1"));
                range.setEndAfter(document.getElementById("top").parentNode);
                getSelection().removeAllRanges();
                getSelection().addRange(range);
              })()""")
            answer = browser.evaluate(session, f"scoopClip({tab}, {{selection: true}})")
            check(answer.get("stored") == FOLDER + "/Hills walk", f"selection clip: {answer}")
            # Its picture, the page's style sheet and the sheet's background; not the rest.
            check(answer.get("resources") == 3, f"selection clip sent other resources: {answer}")
            archive = zipfile.ZipFile(fixture.archive())
            added = {n: archive.read(n) for n in archive.namelist() if n not in earlier}
            selected = [data.decode("utf-8") for n, data in added.items() if n.endswith(".htm")]
            check(len(selected) == 1 and "<h1>Hills walk</h1>" in selected[0] and "far down" not in selected[0]
                  and "<script" not in selected[0].lower(), f"the selection was not stored alone: {selected}")
            check(pictures["/pics/top.png"] in added.values() and pictures["/pics/lazy.png"] not in added.values(),
                  "the selection's picture (and only it) should be stored")

            # The stored page, from a folder of its entries with the server gone, looks like the
            # live page.
            live = browser.screenshot(server.url("/page.html"))
            server.close()
            stored_dir = os.path.join(fixture.dir, "stored")
            os.makedirs(stored_dir)
            for name, data in contents.items():
                with open(os.path.join(stored_dir, name), "wb") as f:
                    f.write(data)
            stored = browser.screenshot("file://" + os.path.join(stored_dir, pages[0]))
            share = browser.equal_share(browser.worker_session(), live, stored)
            print(f"{kind}: {share:.4f} of the stored page's pixels equal the live page's")
            check(share >= 0.999, f"the stored page renders unlike the live page ({share:.4f} equal)")
        print(f"{kind}: ok")
        return 0
    finally:
        if browser:
            browser.close()
        server.close()
        if os.environ.get("SCOOP_KEEP_TEST_DIR"):
            print("kept", fixture.dir)
        else:
            fixture.close()


def run_long_dialog(source_dir, bin_dir):
    """The dialog stays up longer than an idle service worker lives (about 30 s): the worker,
    kept alive by its open port to the host, still receives the answer. Nothing attached to the
    worker meanwhile, since a debugger alone would keep it alive."""
    fixture = harness.Fixture(source_dir, bin_dir, SCRIPT)
    files, _ = harness.login_page_files()
    server = harness.PageServer(files)
    browser = None
    try:
        try:
            browser = harness.Chromium(fixture, os.path.join(source_dir, "extension"),
                                       server.url("/login?next=/page.html"))
        except FileNotFoundError:
            print("chromium is not installed: skipped")
            return harness.SKIP
        # A host that takes as long as a user who reads the page first.
        launcher = os.path.join(browser.profile, "NativeMessagingHosts", "com.noteloom.scoop.sh")
        text = open(launcher).read().replace("exec ", "sleep 45; exec ", 1)
        with open(launcher, "w") as f:
            f.write(text)
        session = browser.worker_session()
        tab = browser.tab_id(session, server.url("/page.html"))
        browser.evaluate(session, f"globalThis.longAnswer = 'pending'; "
                                  f"scoopClip({tab}).then(a => {{ globalThis.longAnswer = a; }}); 0")
        browser.send("Target.detachFromTarget", {"sessionId": session})
        time.sleep(55)
        answer = browser.evaluate(browser.worker_session(), "globalThis.longAnswer")
        check(isinstance(answer, dict) and answer.get("stored") == FOLDER + "/Hills walk",
              f"the worker lost the clip while the dialog was open: {answer!r}")
        print("chromium long dialog: ok")
        return 0
    finally:
        if browser:
            browser.close()
        server.close()
        fixture.close()


def main():
    kind, source_dir, bin_dir = sys.argv[1:4]
    try:
        if kind == "chromium-long-dialog":
            return run_long_dialog(source_dir, bin_dir)
        return run(kind, source_dir, bin_dir)
    except (Failure, harness.HarnessError) as e:
        print(f"{kind}: FAILED: {e}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
