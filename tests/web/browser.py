"""Drives the page in a headless Chromium over the DevTools protocol, served by python3 -m http.server.

The browser talks the protocol over a pair of pipes (--remote-debugging-pipe: it reads commands
from its descriptor 3 and writes replies and events to its descriptor 4, each message JSON ended
by a NUL byte), so no WebSocket library is needed. Only the standard library is used.
"""

import base64
import json
import math
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def page_files():
    """The page's files as web/page_files.txt lists them, and the service worker that keeps them."""
    listed = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "page_files.txt")
    with open(listed, encoding="utf-8") as file:
        names = [line.strip() for line in file if line.strip() and not line.startswith("#")]
    return names + ["service_worker.js"]


# The files of the page: the markup, its style and scripts, the module, and what the service
# worker keeps beside them.
PAGE_FILES = page_files()


class Failure(Exception):
    """What a test saw go wrong."""


def wait_until(condition, what, timeout=10):
    """Looks at `condition` every few milliseconds until it holds (only the test looks this often;
    the page never waits for it), raising Failure once `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.01)


def chromium_program():
    """The system's Chromium: $CHROMIUM, or chromium on the PATH."""
    program = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not program:
        raise Failure("no chromium on the PATH (Debian's chromium package; scripts/install-deps.sh installs it)")
    return program


def spawn_with_pipes(arguments, read_end, write_end):
    """Starts a program with `read_end` as its descriptor 3 and `write_end` as its 4, whatever
    numbers they have here, its standard three on /dev/null, and returns it as a Spawned."""
    # Both ends go above every number in play first, so that neither is overwritten by the other
    # and each dup2 onto 3 and 4 has a different source: dup2 of a descriptor onto itself would
    # do nothing and leave close-on-exec set, as os.pipe() makes it.
    high = max(read_end, write_end, 4) + 1
    null = os.devnull
    actions = [
        (os.POSIX_SPAWN_DUP2, read_end, high), (os.POSIX_SPAWN_DUP2, write_end, high + 1),
        (os.POSIX_SPAWN_OPEN, 0, null, os.O_RDONLY, 0), (os.POSIX_SPAWN_OPEN, 1, null, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_OPEN, 2, null, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_DUP2, high, 3), (os.POSIX_SPAWN_DUP2, high + 1, 4),
        (os.POSIX_SPAWN_CLOSE, high), (os.POSIX_SPAWN_CLOSE, high + 1),
    ]
    return Spawned(os.posix_spawn(arguments[0], arguments, os.environ, file_actions=actions))


class Spawned:
    """A child process started by posix_spawn, waited for through a pidfd."""

    def __init__(self, pid):
        self.pid = pid
        self.pidfd = os.pidfd_open(pid)
        self.returncode = None

    def poll(self):
        """The exit status once the child has ended, else None."""
        if self.returncode is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.returncode = os.waitstatus_to_exitcode(status)
                os.close(self.pidfd)
        return self.returncode

    def wait(self, timeout=None):
        """Waits for the child to end (raising subprocess.TimeoutExpired after `timeout` s)."""
        if self.returncode is None:
            ready, _, _ = select.select([self.pidfd], [], [], timeout)
            if not ready:
                raise subprocess.TimeoutExpired(self.pid, timeout)
        return self.poll()

    def kill(self):
        if self.returncode is None:
            os.kill(self.pid, signal.SIGKILL)


class StaticServer:
    """python3 -m http.server on a free port of localhost, serving one folder with no extra headers."""

    def __init__(self, folder):
        self.process = subprocess.Popen(
            [sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"port (\d+)", line)
        if not match:
            self.close()
            raise Failure("http.server did not start: " + line)
        self.url = "http://127.0.0.1:%s/" % match.group(1)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process.stdout.close()


class Browser:
    """A headless Chromium with a profile of its own, and one page attached in flat mode."""

    def __init__(self, width=1280, height=900, extra=(), preferences=None):
        """A browser with a window of `width` by `height` and `preferences`, the profile's settings
        (its Preferences file) as the player would set them, e.g. {"webkit": {"webprefs":
        {"minimum_font_size": 24}}}."""
        self.profile = tempfile.mkdtemp(prefix="hm-chromium-")
        if preferences:
            os.mkdir(os.path.join(self.profile, "Default"))
            with open(os.path.join(self.profile, "Default", "Preferences"), "w", encoding="utf-8") as file:
                json.dump(preferences, file)
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        arguments = [
            chromium_program(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-extensions", "--disable-default-apps", "--mute-audio",
            "--user-data-dir=" + self.profile, "--remote-debugging-pipe",
            "--window-size=%d,%d" % (width, height), *extra, "about:blank",
        ]
        if os.getuid() == 0:
            arguments.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root

        self.process = spawn_with_pipes(arguments, to_browser_read, from_browser_write)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None
        try:
            targets = self.command("Target.getTargets")["targetInfos"]
            page = next(t for t in targets if t["type"] == "page")
            self.session = self.command("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
            self.command("Page.enable")
            self.command("Runtime.enable")
        except Exception:
            self.close()
            raise

    def close(self):
        if self.process.poll() is None:
            try:
                self.command("Browser.close", session=False, timeout=5)
            except Exception:
                pass
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for fd in (self.to_browser, self.from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure("the browser did not answer in time")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if ready:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise Failure("the browser closed its end of the protocol pipe")
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def command(self, method, session=True, timeout=30, **params):
        """Sends one command to the page's session (or the browser) and returns its result."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise Failure("%s: %s" % (method, reply["error"].get("message")))
                return reply.get("result", {})
            self.events.append(reply)

    def wait_event(self, method, timeout=30):
        """Waits for an event of the page (or takes one that came already) and returns its params."""
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                del self.events[i]
                return event.get("params", {})
        deadline = time.monotonic() + timeout
        while True:
            message = self._read_message(deadline)
            if message.get("method") == method:
                return message.get("params", {})
            self.events.append(message)

    def evaluate(self, expression, await_promise=False):
        """The value of a JavaScript expression in the page."""
        result = self.command("Runtime.evaluate", expression=expression, returnByValue=True,
                              awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise Failure("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        return result["result"].get("value")

    def navigate(self, url, wait=True):
        self.events.clear()
        self.command("Page.navigate", url=url)
        if wait:
            self.wait_event("Page.loadEventFired")


# The DevTools key of a KeyboardEvent.key that is not a character: (code, Windows key code).
NAMED_KEYS = {
    "Enter": ("Enter", 13), "Backspace": ("Backspace", 8), "Tab": ("Tab", 9), "Escape": ("Escape", 27),
    "ArrowUp": ("ArrowUp", 38), "ArrowDown": ("ArrowDown", 40), "ArrowLeft": ("ArrowLeft", 37),
    "ArrowRight": ("ArrowRight", 39), "Home": ("Home", 36), "End": ("End", 35), "PageUp": ("PageUp", 33),
    "PageDown": ("PageDown", 34), "Insert": ("Insert", 45), "Delete": ("Delete", 46), "Pause": ("Pause", 19), "Cancel": ("Pause", 3),
    "Shift": ("ShiftLeft", 16), "Dead": ("Equal", 221),
    **{"F%d" % n: ("F%d" % n, 111 + n) for n in range(1, 13)},
}
MODIFIERS = {"alt": 1, "ctrl": 2, "meta": 4, "shift": 8}


def zoom_preferences(percent):
    """The profile's settings for the browser's default zoom at `percent` (its zoom menu's: the
    level is the power of 1.2 that gives the factor)."""
    return {"partition": {"default_zoom_level": {"x": math.log(percent / 100) / math.log(1.2)}}}


class Page:
    """The game's page in a browser: real key events in, the canvas read back into cells."""

    def __init__(self, browser, decoder, shots=None):
        self.browser = browser
        self.decoder = decoder
        self.shots = shots
        self.work = tempfile.mkdtemp(prefix="hm-web-test-")

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def key(self, key, code=None, modifiers=(), text=None, repeats=0):
        """Presses and releases one key: a KeyboardEvent.key, with the code of the key pressed;
        `repeats` more key downs come, as autorepeat, before the release."""
        flags = sum(MODIFIERS[m] for m in modifiers)
        if key in NAMED_KEYS:
            default_code, windows = NAMED_KEYS[key]
            text = {"Enter": "\r"}.get(key, "") if text is None else text
        else:
            default_code, windows = None, ord(key.upper()[0]) if len(key) == 1 and key.isascii() else 0
            text = key if text is None else text
            if default_code is None and len(key) == 1 and key.isascii() and key.isalpha():
                default_code = "Key" + key.upper()
            elif key == " ":
                default_code, windows = "Space", 32
            elif key.isdigit():
                default_code = "Digit" + key
        code = code or default_code or ""
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": windows, "modifiers": flags}
        if text and not (flags & (MODIFIERS["ctrl"] | MODIFIERS["meta"])):
            down["text"] = text
            down["unmodifiedText"] = text
        self.browser.command("Input.dispatchKeyEvent", **down)
        for _ in range(repeats):
            self.browser.command("Input.dispatchKeyEvent", **down, autoRepeat=True)
        self.browser.command("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                             windowsVirtualKeyCode=windows, modifiers=flags)

    def type(self, text):
        """Types each character; a newline presses Enter."""
        for character in text:
            self.key("Enter" if character == "\n" else character)

    def insert_text(self, text):
        """Puts text in the focused field as a soft keyboard or an input method commits it."""
        self.browser.command("Input.insertText", text=text)

    def soft_key(self, command):
        """A soft keyboard's key that edits the field (an editing command such as "deleteBackward"),
        reported to the page as key "Unidentified" with code 229, as soft keyboards do."""
        for kind in ("rawKeyDown", "keyUp"):
            self.browser.command("Input.dispatchKeyEvent", type=kind, key="Unidentified", code="",
                                 windowsVirtualKeyCode=229, commands=[command] if kind == "rawKeyDown" else [])

    def tap(self, x, y):
        """A touch at (x, y) in CSS pixels, put down and lifted."""
        self.browser.command("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.browser.command("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def wait_settled(self, what, timeout=20):
        """Waits until the game waits for a key and the page has shown all it did."""
        wait_until(self.settled, "the page to settle after " + what, timeout)

    def log_lines(self):
        """The transcript's lines as the page holds them."""
        return self.browser.evaluate("[...document.querySelectorAll('#log .line')].map((line) => line.textContent)")

    def accessibility(self):
        """What the accessibility tree shows: the log's text lines (its static texts in order), the
        focused node's (role, name), and the names and values of every other node with text."""
        nodes = self.browser.command("Accessibility.getFullAXTree")["nodes"]
        by_id = {node["nodeId"]: node for node in nodes}

        def role(node):
            return node.get("role", {}).get("value")

        def texts_under(node):
            # An ignored node (a span with no role) is no text itself; its children still are read.
            if not node.get("ignored") and role(node) in ("StaticText", "InlineTextBox"):
                return [node.get("name", {}).get("value", "")] if role(node) == "StaticText" else []
            return [text for child in node.get("childIds", []) if child in by_id for text in texts_under(by_id[child])]

        logs = [node for node in nodes if role(node) == "log" and not node.get("ignored")]
        # The spaces that join the lines of a paragraph are no lines of their own.
        log = [text for text in texts_under(logs[0]) if text.strip() != ""] if len(logs) == 1 else None
        inside = set()
        stack = [logs[0]["nodeId"]] if len(logs) == 1 else []
        while stack:
            node_id = stack.pop()
            inside.add(node_id)
            stack.extend(child for child in by_id[node_id].get("childIds", []) if child in by_id)
        focused = None
        others = []
        for node in nodes:
            if node.get("ignored") or node["nodeId"] in inside:
                continue
            properties = {p["name"]: p["value"].get("value") for p in node.get("properties", [])}
            if properties.get("focused") and role(node) != "RootWebArea":
                focused = (role(node), node.get("name", {}).get("value"))
            for text in (node.get("name", {}).get("value"), node.get("value", {}).get("value")):
                if isinstance(text, str) and text:
                    others.append(text)
        return log, focused, others

    def colours_seen(self, left, top, width, height):
        """The colours of the page as shown (a screenshot) in a box of CSS pixels, each as "r,g,b"
        with the number of pixels of it, most first."""
        shot = self.browser.command("Page.captureScreenshot", format="png", captureBeyondViewport=False,
                                    clip={"x": left, "y": top, "width": width, "height": height, "scale": 1})["data"]
        return self.browser.evaluate("""new Promise((done) => {
          const image = new Image();
          image.onload = () => {
            const canvas = document.createElement("canvas");
            canvas.width = image.width;
            canvas.height = image.height;
            const context = canvas.getContext("2d");
            context.drawImage(image, 0, 0);
            const data = context.getImageData(0, 0, image.width, image.height).data, counts = {};
            for (let at = 0; at < data.length; at += 4) {
              const colour = data[at] + "," + data[at + 1] + "," + data[at + 2];
              counts[colour] = (counts[colour] || 0) + 1;
            }
            done(Object.entries(counts).sort((a, b) => b[1] - a[1]));
          };
          image.src = "data:image/png;base64,%s";
        })""" % shot, await_promise=True)

    def settled(self):
        return bool(self.browser.evaluate("window.hollowmerle !== undefined && window.hollowmerle.settled()"))

    def probe(self, field):
        return self.browser.evaluate("window.hollowmerle && window.hollowmerle.%s" % field)

    def capture(self, name="screen"):
        """The canvas as a PNG file in the work folder."""
        url = self.browser.evaluate("document.getElementById('screen').toDataURL('image/png')")
        path = os.path.join(self.work, name + ".png")
        with open(path, "wb") as file:
            file.write(base64.b64decode(url.split(",", 1)[1]))
        return path

    def cells(self, name="screen"):
        """The canvas decoded: (facts, rows) with facts such as {'size': '640 400', 'colours': ...}."""
        path = self.capture(name)
        output = subprocess.run([self.decoder, path], stdout=subprocess.PIPE, check=True).stdout
        lines = output.split(b"\n")
        facts = {}
        for line in lines[:3]:
            field, value = line.decode().split(" ", 1)
            facts[field] = value
        return facts, lines[3:3 + 25]

    def wait_for_rows(self, what, screen, timeout=20):
        """Waits until the canvas shows exactly the screen's rows (bytes, no trailing spaces; rows past
        the end blank), black on green, with its cursor ("ROW COLUMN" lit, "none", or None for any)."""
        want = list(screen.rows) + [b""] * (25 - len(screen.rows))
        deadline = time.monotonic() + timeout
        seen = None
        while time.monotonic() < deadline:
            if self.settled():
                facts, seen = self.cells()
                if (seen == want and facts["colours"] == "black-on-green" and facts["size"] == "640 400"
                        and screen.cursor in (None, facts["cursor"])):
                    if self.shots:
                        shutil.copy(self.capture(), os.path.join(self.shots, what.replace(" ", "_") + ".png"))
                    return facts
            time.sleep(0.02)
        difference = "" if seen is None else "\n".join(
            "row %d: want %r\n        seen %r" % (i + 1, w, s) for i, (w, s) in enumerate(zip(want, seen)) if w != s)
        if seen is not None and screen.cursor is not None:
            difference += "\ncursor: want %s, last seen %s" % (screen.cursor, facts["cursor"])
        raise Failure("the page did not show %s in %d s\n%s" % (what, timeout, difference or "(not settled)"))
