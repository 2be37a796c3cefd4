"""The page kept by its service worker: played with the network off, and replaced by a new build.

Usage: offline_test.py PAGE_DIR DECODER GOLDEN_DIR [unittest arguments]

Each test copies the page's files from PAGE_DIR into a folder of its own, serves it with python3
-m http.server and opens it in a Chromium of its own. "Offline" is the page's network emulated
offline and the server stopped: Chromium's emulation does not reach the service worker's own
requests, so the stopped server is what makes the network fail for the worker too. A rebuild
changes the module (a custom section the engine ignores) and writes the worker again with the
build's own rule, web/service_worker.cmake, which CMAKE names the cmake program to run.
"""

import functools
import http.server
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import PAGE_FILES, Browser, Page, StaticServer, wait_until  # noqa: E402
from web_test import DECODER, PAGE_DIR, SHOTS, WAY_OUT, golden  # noqa: E402

# The page's colours as the build takes them from the console's palette: the game's background
# and the page's own black (tests/web/CMakeLists.txt).
GAME_BACKGROUND = os.environ["GAME_BACKGROUND"]
PAGE_BACKGROUND = os.environ["PAGE_BACKGROUND"]
WORKER_RULE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "service_worker.cmake")
OFFLINE = dict(offline=True, latency=0, downloadThroughput=-1, uploadThroughput=-1)

# Notes in window.moduleBuild the custom section "hollowmerle-build" of each module the page
# instantiates ("" when it has none), so a test can tell which build it got.
NOTE_THE_MODULE = """(() => {
  const note = (module) => {
    window.moduleBuild = WebAssembly.Module.customSections(module, "hollowmerle-build")
      .map((bytes) => new TextDecoder().decode(bytes)).join("");
  };
  const streaming = WebAssembly.instantiateStreaming, plain = WebAssembly.instantiate;
  WebAssembly.instantiateStreaming = (...a) => streaming(...a).then((r) => { note(r.module); return r; });
  WebAssembly.instantiate = (...a) => plain(...a).then((r) => { if (r.module) note(r.module); return r; });
})();"""

# Resolves once a service worker controls the page.
CONTROLLED = """navigator.serviceWorker.ready.then(() => navigator.serviceWorker.controller !== null ||
  new Promise((resolve) => navigator.serviceWorker.addEventListener("controllerchange", () => resolve(true))))"""


def manifest_colour(colour):
    """A colour "#rrggbb" as the browser's manifest parser gives it back."""
    return "rgba(%d,%d,%d,1)" % tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def leb128(number):
    """An unsigned number as WebAssembly writes it."""
    out = bytearray()
    while True:
        byte, number = number & 0x7F, number >> 7
        out.append(byte | (0x80 if number else 0))
        if not number:
            return bytes(out)


def worker_version(folder):
    with open(os.path.join(folder, "service_worker.js"), encoding="utf-8") as file:
        return re.search(r'const version = "([0-9a-f]+)";', file.read())[1]


class FlakyServer:
    """A static server of one folder, in this process, whose network can fail: the files named in
    `dropped` get their connection closed with no answer, and those in `stalled` (every file, when
    it is True) are never answered."""

    def __init__(self, folder):
        self.dropped = set()
        self.stalled = set()
        self.closing = threading.Event()
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def do_GET(self):
                name = self.path.split("?")[0].rsplit("/", 1)[-1]
                if server.stalled is True or name in server.stalled:
                    server.closing.wait()
                    return
                if name in server.dropped:
                    self.connection.shutdown(socket.SHUT_RDWR)
                    self.close_connection = True
                    return
                super().do_GET()

            def log_message(self, *arguments):
                pass

        class Server(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                pass  # a dropped connection is what the test asked for

        self.httpd = Server(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def close(self):
        self.closing.set()
        self.httpd.shutdown()
        self.httpd.server_close()


class OfflineCase(unittest.TestCase):
    """A copy of the page of the test's own, served by `server_class`, and a browser."""

    server_class = StaticServer

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="hm-web-offline-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        # The build was made a while ago: http.server's Last-Modified counts whole seconds, and a
        # rebuild in the same second as the files it replaces would look unchanged to the browser.
        built = time.time() - 10
        for name in PAGE_FILES:
            shutil.copy(os.path.join(PAGE_DIR, name), self.folder)
            os.utime(os.path.join(self.folder, name), (built, built))
        self.server = self.server_class(self.folder)
        self.addCleanup(self.server.close)
        self.browser = Browser()
        self.addCleanup(self.browser.close)
        self.browser.command("Page.addScriptToEvaluateOnNewDocument", source=NOTE_THE_MODULE)
        self.browser.command("Network.enable")
        self.page = Page(self.browser, DECODER, SHOTS)
        self.addCleanup(self.page.close)

    def visit(self):
        """Opens the page, waits for its title and for its service worker to take it over."""
        self.browser.navigate(self.server.url)
        self.page.wait_for_rows("the title", golden("title"))
        self.assertTrue(self.browser.evaluate(CONTROLLED, await_promise=True))

    def go_offline(self):
        self.browser.command("Network.emulateNetworkConditions", **OFFLINE)
        self.server.close()
        # Nothing that the worker does not keep comes any more.
        self.assertEqual(self.browser.evaluate("fetch('not_kept').then(() => 'fetched', () => 'failed')",
                                               await_promise=True), "failed")

    def reload(self):
        self.browser.events.clear()
        self.browser.command("Page.reload")
        self.browser.wait_event("Page.loadEventFired")

    def play_to_the_ending(self):
        page = self.page
        page.wait_for_rows("the title", golden("title"))
        page.key(" ")
        page.wait_for_rows("the first turn", golden("first_turn"))
        for command in WAY_OUT:
            page.type(command + "\n")
            page.wait_settled(command, timeout=10)
        page.wait_for_rows("the ending", golden("ending"))

    def rebuild_with_a_changed_module(self):
        """Adds a custom section to the module and writes the worker again, as a build does."""
        name, payload = b"hollowmerle-build", b"second"
        body = leb128(len(name)) + name + payload
        with open(os.path.join(self.folder, "hollowmerle.wasm"), "ab") as file:
            file.write(b"\0" + leb128(len(body)) + body)
        subprocess.run([os.environ.get("CMAKE", "cmake"), "-DDIR=" + self.folder, "-P", WORKER_RULE], check=True)

    def kept_versions(self):
        return self.browser.evaluate("caches.keys()", await_promise=True)



class OfflineTest(OfflineCase):
    """After a visit, with the network off, and across builds."""

    def test_the_page_is_an_installable_app_in_black_and_green(self):
        self.visit()
        self.assertEqual(self.browser.command("Page.getInstallabilityErrors")["installabilityErrors"], [])
        manifest = self.browser.command("Page.getAppManifest")
        self.assertEqual(manifest["errors"], [])
        facts = manifest["manifest"]
        self.assertEqual([facts["name"], facts["display"], facts["backgroundColor"], facts["themeColor"]],
                         ["Hollowmerle Cave", "kStandalone", manifest_colour(PAGE_BACKGROUND),
                          manifest_colour(GAME_BACKGROUND)])
        self.assertEqual(self.browser.evaluate("document.querySelector('meta[name=theme-color]').content"),
                         GAME_BACKGROUND)
        # Each icon is the one the icon tool (built beside the decoder) draws at the size it says.
        for icon in facts["icons"]:
            side = icon["sizes"].split("x")[0]
            drawn = os.path.join(self.page.work, "icon.png")
            subprocess.run([os.path.join(os.path.dirname(DECODER), "hm_draw_icon"), side, drawn], check=True)
            with open(drawn, "rb") as want, open(os.path.join(self.folder, icon["url"].rsplit("/", 1)[1]), "rb") as got:
                self.assertEqual(got.read(), want.read(), icon["url"])
        self.assertEqual(sorted(icon["sizes"] for icon in facts["icons"]), ["192x192", "512x512"])

    def test_after_one_visit_the_game_plays_to_the_ending_offline(self):
        self.visit()
        self.assertEqual(self.kept_versions(), ["hollowmerle-" + worker_version(self.folder)])
        self.go_offline()
        self.reload()
        self.assertTrue(self.browser.evaluate("navigator.serviceWorker.controller !== null"))
        self.play_to_the_ending()

    def test_a_new_build_reaches_the_next_online_visit_and_replaces_the_kept_one(self):
        self.visit()
        self.assertEqual(self.browser.evaluate("window.moduleBuild"), "")
        old = worker_version(self.folder)
        self.rebuild_with_a_changed_module()
        new = worker_version(self.folder)
        self.assertNotEqual(new, old)

        self.browser.navigate(self.server.url)
        self.page.wait_for_rows("the title of the new build", golden("title"))
        self.assertEqual(self.browser.evaluate("window.moduleBuild"), "second")
        # The worker of the new build takes over and drops the old build's copies.
        wait_until(lambda: self.kept_versions() == ["hollowmerle-" + new],
                   "the copies of the new build %s alone" % new, 20)

        self.go_offline()
        self.reload()
        self.page.wait_for_rows("the title of the new build, offline", golden("title"))
        self.assertEqual(self.browser.evaluate("window.moduleBuild"), "second")


class FlakyNetworkTest(OfflineCase):
    """A visit whose network fails part way, or connects and never answers."""

    server_class = FlakyServer

    def test_a_visit_takes_every_file_from_one_build_or_says_it_failed(self):
        self.visit()  # the worker keeps the first build
        self.rebuild_with_a_changed_module()
        self.server.dropped = {"hollowmerle.wasm", "service_worker.js"}
        self.browser.navigate(self.server.url)
        # The new build's page and script came; its module did not: the kept one is not taken instead.
        wait_until(lambda: self.browser.evaluate("window.hollowmerle.failed"), "the page to say it failed", 10)
        self.assertIn("hollowmerle.wasm, could not be loaded",
                      self.browser.evaluate("document.getElementById('message').textContent"))
        self.assertIsNone(self.browser.evaluate("window.moduleBuild ?? null"))
        # With the network back, the visit is the new build's, whole.
        self.server.dropped = set()
        self.browser.navigate(self.server.url)
        self.page.wait_for_rows("the title of the new build", golden("title"))
        self.assertEqual(self.browser.evaluate("window.moduleBuild"), "second")

    def test_a_network_that_never_answers_plays_the_kept_build_after_a_time_limit(self):
        self.visit()
        self.server.stalled = True
        started = time.monotonic()
        self.reload()
        self.page.wait_for_rows("the title, kept", golden("title"))
        self.assertEqual(self.browser.evaluate("window.moduleBuild"), "")
        self.assertLess(time.monotonic() - started, 15)

    def test_a_load_that_does_not_start_says_so_within_seconds(self):
        self.server.stalled = {"hollowmerle.js"}  # a first visit: no worker, no copies
        self.browser.navigate(self.server.url, wait=False)
        wait_until(lambda: "has not started after 6 seconds" in (self.browser.evaluate(
            "document.getElementById('message')?.textContent") or ""), "the page to say the load stalled", 10)
        self.assertIn("the network does not answer", self.browser.evaluate(
            "document.getElementById('message').textContent"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
