"""Real browsers clipping real pages into a private box, for the browser tests and the bench.

A Fixture is a private corner of the file system with everything a clip reaches: HOME and
TMPDIR (browsers write there), a registry hive with the collector library registered, its
config.ini naming a fresh copy of the example box, a URL cache and a runtime folder. The
collector runs headless with a scripted user taken from the environment that the browser passes
on to the native host.

PageServer serves pages on 127.0.0.1 whose pictures need a login cookie. Chromium is driven
through the DevTools protocol on a pipe; Firefox through Marionette on a local socket.
"""

import http.server
import json
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import zipfile
import zlib

EXTENSION_ID_CHROMIUM = "kakkgcphjlbngpgbpmbbenloeanligel"
EXTENSION_ID_FIREFOX = "scoop@noteloom.app"
CHROMIUM = "/usr/lib/chromium/chromium"
FIREFOX = shutil.which("firefox-esr") or "/usr/bin/firefox-esr"
SKIP = 77  # CTest's skip status for these tests


class HarnessError(Exception):
    pass


def png(width, height, seed):
    """A valid PNG of the given size whose pixels (and so bytes) depend on seed."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(((x * 7 + seed * 31) & 255, (y * 5 + seed * 17) & 255, (seed * 53) & 255))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b"")


class Fixture:
    """A private box, registry, cache and home; env is the environment for browsers."""

    def __init__(self, source_dir, bin_dir, script):
        self.source_dir = source_dir
        self.bin_dir = bin_dir
        self.scoop = os.path.join(bin_dir, "scoop")
        self.dir = tempfile.mkdtemp(prefix="scoop-clip-")
        for sub in ("home", "tmp", "lib", "run", "profile"):
            os.makedirs(os.path.join(self.dir, sub))
        os.chmod(os.path.join(self.dir, "run"), 0o700)
        shutil.copy(os.path.join(bin_dir, "NlwAutoSrv.so"), os.path.join(self.dir, "lib"))
        shutil.copytree(os.path.join(source_dir, "examples", "box"), os.path.join(self.dir, "Box"))
        with open(os.path.join(self.dir, "lib", "config.ini"), "w") as f:
            f.write("[Document]\r\nCurrentBoxPath=C:\\Box\\\r\n")
        self.env = dict(os.environ)
        self.env.update({
            "HOME": os.path.join(self.dir, "home"),
            "TMPDIR": os.path.join(self.dir, "tmp"),
            "XDG_CONFIG_HOME": os.path.join(self.dir, "home", ".config"),
            "XDG_CACHE_HOME": os.path.join(self.dir, "home", ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.dir, "run"),
            "SCOOP_REGISTRY": os.path.join(self.dir, "registry.reg"),
            "SCOOP_URL_CACHE": os.path.join(self.dir, "urlcache"),
            "SCOOP_DRIVE_C": self.dir,
            "SCOOP_HEADLESS": "1",
            "SCOOP_SCRIPT": script,
        })
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.run(self.scoop, "register", os.path.join(self.dir, "lib", "NlwAutoSrv.so"))

    def run(self, *args):
        done = subprocess.run(args, env=self.env, capture_output=True, text=True)
        if done.returncode != 0:
            raise HarnessError(f"{' '.join(args)} failed: {done.stdout}{done.stderr}")
        return done.stdout

    def box_tree(self):
        return self.run(self.scoop, "box", "tree", os.path.join(self.dir, "Box"))

    def archive(self):
        return os.path.join(self.dir, "Box", "document.dat")

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class PageServer:
    """Serves pages and files from a dict; paths under /pics/ need the login cookie."""

    COOKIE = "scoop_session=s3cr3t"

    def __init__(self, files):
        self.files = dict(files)  # path -> (content type, bytes)
        self.files["/login"] = None
        self.requests = []
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?")[0]
                owner.requests.append((path, self.headers.get("Cookie", "")))
                if path.startswith("/login"):
                    target = self.path.split("next=", 1)[1] if "next=" in self.path else "/"
                    self.send_response(302)
                    self.send_header("Set-Cookie", owner.COOKIE + "; Path=/; HttpOnly; SameSite=Strict")
                    self.send_header("Location", target)
                    self.end_headers()
                    return
                entry = owner.files.get(path)
                if entry is None:
                    self.send_error(404)
                    return
                if path.startswith("/pics/") and owner.COOKIE not in (self.headers.get("Cookie") or ""):
                    self.send_error(403)
                    return
                kind, body = entry
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def close(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None


def login_page_files(padding=0, pictures=0):
    """The test page: pictures behind the login, one lazy below the fold, a srcset, a
    stylesheet with a background. padding adds text, pictures adds plain pictures (for the
    bench). Returns (files, picture paths)."""
    files = {}
    pics = {}
    for i, name in enumerate(["top.png", "lazy.png", "small.png", "large.png", "bg.png"]):
        pics["/pics/" + name] = png(40 + i, 30 + i, i + 1)
    extra = []
    for i in range(pictures):
        path = f"/pics/p{i:02d}.png"
        pics[path] = png(64, 48, 100 + i)
        extra.append(f'<p><img src="{path}" width="64" height="48" alt="p{i}"></p>')
    for path, data in pics.items():
        files[path] = ("image/png", data)
    files["/style.css"] = ("text/css", b"body { font-family: sans-serif; }\n"
                                       b".banner { height: 40px; background-image: url(pics/bg.png); }\n")
    filler = ""
    if padding:
        sentence = "The path climbs through birch woods to the lake, where the water is clear and cold. "
        filler = "".join(f"<p>{sentence * 8}</p>\n" for _ in range(padding // (len(sentence) * 8) + 1))
    page = f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Hills walk</title>
<link rel="stylesheet" href="style.css"></head>
<body>
<div class="banner"></div>
<h1>Hills walk</h1>
<p><img id="top" src="pics/top.png" width="41" height="31" alt="top"></p>
<p><img id="set" src="pics/small.png" srcset="pics/small.png 1x, pics/large.png 2x" alt="set"></p>
<p><a href="other.html">Another walk</a></p>
<script>document.body.setAttribute("data-ran", "yes");</script>
{''.join(extra)}
{filler}
<div style="height: 4000px">far down</div>
<p><img id="lazy" loading="lazy" src="pics/lazy.png" width="42" height="32" alt="lazy"></p>
</body></html>
"""
    files["/page.html"] = ("text/html; charset=utf-8", page.encode())
    return files, pics


# ---------------------------------------------------------------------------------------------
# Chromium over the DevTools protocol on a pipe.


class Chromium:
    def __init__(self, fixture, extension_dir, start_url):
        if not os.path.exists(CHROMIUM):
            raise FileNotFoundError(CHROMIUM)
        self.profile = os.path.join(fixture.dir, "profile")
        fixture.run(fixture.scoop, "install-browser", "--chromium", "--user-data-dir", self.profile)
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()
        # Kept above 4, so the moves to 3 and 4 below clear close-on-exec on every one.
        import fcntl
        child_in = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
        child_out = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)

        def move_pipes():
            os.dup2(child_in, 3)
            os.dup2(child_out, 4)

        self.log = open(os.path.join(fixture.dir, "chromium.log"), "wb")
        self.process = subprocess.Popen(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
             "--no-first-run", "--no-default-browser-check", "--remote-debugging-pipe",
             f"--user-data-dir={self.profile}", f"--load-extension={extension_dir}",
             f"--disable-extensions-except={extension_dir}", start_url],
            env=fixture.env, stdout=self.log, stderr=self.log, preexec_fn=move_pipes,
            close_fds=False, start_new_session=True)
        for fd in (to_browser_r, from_browser_w, child_in, child_out):
            os.close(fd)
        self.out = to_browser_w
        self.inp = from_browser_r
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def send(self, method, params=None, session=None, timeout=60):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.out, json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            while b"\0" not in self.buffer:
                left = deadline - time.time()
                if left <= 0 or not select.select([self.inp], [], [], left)[0]:
                    raise HarnessError(f"Chromium did not answer {method}")
                chunk = os.read(self.inp, 1 << 20)
                if not chunk:
                    raise HarnessError("Chromium closed its pipe")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(raw)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise HarnessError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def worker_session(self, timeout=30):
        """A session on the extension's service worker, once scoopClip exists there."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            targets = self.send("Target.getTargets")["targetInfos"]
            for t in targets:
                if t["type"] == "service_worker" and EXTENSION_ID_CHROMIUM in t["url"]:
                    session = self.send("Target.attachToTarget", {"targetId": t["targetId"], "flatten": True})["sessionId"]
                    ready = self.evaluate(session, "typeof globalThis.scoopClip")
                    if ready == "function":
                        return session
            time.sleep(0.1)
        raise HarnessError("the extension's service worker did not start")

    def evaluate(self, session, expression, timeout=120):
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, session=session, timeout=timeout)
        if "exceptionDetails" in result:
            raise HarnessError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def tab_id(self, session, url, timeout=30):
        """The id of the tab showing url, once it has loaded."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.evaluate(session, f"chrome.tabs.query({{url: {json.dumps(url)}}})"
                                           ".then(t => t.length && t[0].status === 'complete' ? t[0].id : null)")
            if found is not None:
                return found
            time.sleep(0.1)
        raise HarnessError(f"no loaded tab shows {url}")

    def clip(self, url, timeout=120):
        session = self.worker_session()
        tab = self.tab_id(session, url)
        # Timed inside the worker: from the call to the host's answer.
        answer, seconds = self.evaluate(
            session, f"(async () => {{ const t = performance.now(); const a = await scoopClip({tab});"
                     " return [a, (performance.now() - t) / 1000]; })()", timeout=timeout)
        return answer, seconds

    def page_session(self, url):
        """A session on the tab that shows url."""
        for t in self.send("Target.getTargets")["targetInfos"]:
            if t["type"] == "page" and t["url"] == url:
                return self.send("Target.attachToTarget", {"targetId": t["targetId"], "flatten": True})["sessionId"]
        raise HarnessError(f"no tab shows {url}")

    def screenshot(self, url, timeout=30):
        """A PNG (base64) of url in a fresh 800 x 600 tab, once it and its pictures loaded."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": 800, "height": 600, "deviceScaleFactor": 1, "mobile": False}, session=session)
        self.send("Page.navigate", {"url": url}, session=session)
        deadline = time.time() + timeout
        while not self.evaluate(session, "document.readyState === 'complete' && location.href !== 'about:blank'"
                                         " && Array.from(document.images).every(i => i.complete || i.loading === 'lazy')"):
            if time.time() > deadline:
                raise HarnessError(f"{url} did not load")
            time.sleep(0.1)
        time.sleep(0.2)  # one more frame for backgrounds and fonts
        data = self.send("Page.captureScreenshot", {"format": "png"}, session=session)["data"]
        self.send("Target.closeTarget", {"targetId": target})
        return data

    def equal_share(self, session, first, second):
        """The share of equal pixels of two PNG screenshots (base64), compared in the worker."""
        return self.evaluate(session, """(async (a, b) => {
            const pixels = async (data) => {
              const bitmap = await createImageBitmap(await (await fetch("data:image/png;base64," + data)).blob());
              const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
              const context = canvas.getContext("2d");
              context.drawImage(bitmap, 0, 0);
              return context.getImageData(0, 0, bitmap.width, bitmap.height);
            };
            const [x, y] = [await pixels(a), await pixels(b)];
            if (x.width !== y.width || x.height !== y.height) return 0;
            let equal = 0;
            for (let i = 0; i < x.data.length; i += 4) {
              if (x.data[i] === y.data[i] && x.data[i + 1] === y.data[i + 1] && x.data[i + 2] === y.data[i + 2]) equal++;
            }
            return equal / (x.width * x.height);
          })(%s, %s)""" % (json.dumps(first), json.dumps(second)))

    def close(self):
        try:
            self.send("Browser.close", timeout=10)
            self.process.wait(timeout=10)
        except Exception:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        for fd in (self.out, self.inp):
            os.close(fd)
        self.log.close()


# ---------------------------------------------------------------------------------------------
# Firefox ESR over Marionette. The extension is sideloaded into the profile, as the README tells
# users. WebDriver BiDi reaches no extension page, so the test asks for system access, keeps
# extensions in the parent process, and calls scoopClip in the background page's window from the
# browser's own (chrome) context.

FIREFOX_CLIP = """
const [id, url, resolve] = arguments;
(async () => {
  const {ExtensionParent} = ChromeUtils.importESModule("resource://gre/modules/ExtensionParent.sys.mjs");
  let background = null;
  for (let i = 0; i < 300 && !background; i++) {
    const extension = ExtensionParent.GlobalManager.getExtension(id);
    for (const view of (extension ? extension.views : [])) {
      const window = view.viewType === "background" && view.xulBrowser && view.xulBrowser.contentWindow;
      if (window && typeof window.wrappedJSObject.scoopClip === "function") background = window.wrappedJSObject;
    }
    if (!background) await new Promise(r => setTimeout(r, 100));
  }
  if (!background) throw new Error("the extension's background page did not start");
  let tab = null;
  for (let i = 0; i < 300 && !tab; i++) {
    const tabs = Array.from(await background.browser.tabs.query(Cu.cloneInto({}, background)));
    tab = tabs.find(t => t.url === url && t.status === "complete");
    if (!tab) await new Promise(r => setTimeout(r, 100));
  }
  if (!tab) throw new Error("no loaded tab shows " + url);
  const started = Date.now();
  const answer = await background.scoopClip(tab.id);
  return [background.JSON.stringify(answer), (Date.now() - started) / 1000];
})().then(resolve, e => resolve(["error", String(e)]));
"""


class Firefox:
    def __init__(self, fixture, extension_dir, start_url):
        if not os.path.exists(FIREFOX):
            raise FileNotFoundError(FIREFOX)
        fixture.run(fixture.scoop, "install-browser", "--firefox")
        self.profile = os.path.join(fixture.dir, "profile")
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            f.write('user_pref("xpinstall.signatures.required", false);\n'
                    'user_pref("extensions.autoDisableScopes", 0);\n'
                    'user_pref("extensions.webextensions.remote", false);\n'
                    'user_pref("marionette.port", 0);\n'
                    'user_pref("browser.shell.checkDefaultBrowser", false);\n'
                    'user_pref("datareporting.policy.dataSubmissionEnabled", false);\n')
        # Installed as a user installs it for good: an unsigned add-on in the profile.
        os.makedirs(os.path.join(self.profile, "extensions"), exist_ok=True)
        with zipfile.ZipFile(os.path.join(self.profile, "extensions", EXTENSION_ID_FIREFOX + ".xpi"), "w") as xpi:
            for folder, _, names in os.walk(extension_dir):
                for name in names:
                    path = os.path.join(folder, name)
                    xpi.write(path, os.path.relpath(path, extension_dir))
        self.log = open(os.path.join(fixture.dir, "firefox.log"), "wb")
        self.process = subprocess.Popen(
            [FIREFOX, "--headless", "--no-remote", "--profile", self.profile, "--marionette",
             "-remote-allow-system-access"],
            env=fixture.env, stdout=self.log, stderr=self.log, start_new_session=True)
        self.sock = socket.create_connection(("127.0.0.1", self._port()), timeout=180)
        self.buffer = b""
        self.next_id = 0
        self._receive()  # the greeting
        self.send("WebDriver:NewSession", {})
        self.send("WebDriver:SetTimeouts", {"script": 170000})
        self.send("WebDriver:Navigate", {"url": start_url})

    def _port(self, timeout=60):
        path = os.path.join(self.profile, "MarionetteActivePort")
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.process.poll() is not None:
                break
            if os.path.exists(path):
                text = open(path).read().strip()
                if text:
                    return int(text)
            time.sleep(0.1)
        raise HarnessError("Firefox did not start Marionette")

    def _receive(self):
        while b":" not in self.buffer:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise HarnessError("Firefox closed Marionette's socket")
            self.buffer += chunk
        length, rest = self.buffer.split(b":", 1)
        length = int(length)
        while len(rest) < length:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise HarnessError("Firefox closed Marionette's socket")
            rest += chunk
        self.buffer = rest[length:]
        return json.loads(rest[:length])

    def send(self, name, params):
        self.next_id += 1
        data = json.dumps([0, self.next_id, name, params]).encode()
        self.sock.sendall(str(len(data)).encode() + b":" + data)
        while True:
            reply = self._receive()
            if reply[0] == 1 and reply[1] == self.next_id:
                if reply[2]:
                    raise HarnessError(f"{name}: {reply[2].get('message')}")
                return (reply[3] or {}).get("value")

    def clip(self, url, timeout=170):
        self.send("Marionette:SetContext", {"value": "chrome"})
        try:
            result, seconds = self.send("WebDriver:ExecuteAsyncScript",
                                        {"script": FIREFOX_CLIP, "args": [EXTENSION_ID_FIREFOX, url]})
        finally:
            self.send("Marionette:SetContext", {"value": "content"})
        if result == "error":
            raise HarnessError(seconds)
        return json.loads(result), seconds

    def close(self):
        try:
            self.send("Marionette:Quit", {})
            self.process.wait(timeout=30)
        except Exception:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.sock.close()
        self.log.close()


def start_browser(kind, fixture, extension_dir, start_url):
    return Chromium(fixture, extension_dir, start_url) if kind == "chromium" else Firefox(fixture, extension_dir, start_url)
