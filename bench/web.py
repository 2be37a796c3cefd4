"""The page's figures in a headless Chromium, each beside a reference taken in the same run.

Usage: bench/web.py BUILD_DIR [--idle-seconds N] [--keys N] [--loads N]

BUILD_DIR is a web build with the benchmarks (build/web): its index.html and module, and
bench/empty/, the same page with an empty module, the reference. Prints Markdown rows for the
table of bench/README.md (figure | Hollowmerle | reference | limit | met); details go to stderr.
"""

import argparse
import gzip
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser import Browser, Failure, Page, StaticServer  # noqa: E402


def wait_for(browser, expression, what, timeout=20):
    deadline = time.monotonic() + timeout
    while not browser.evaluate(expression):
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.01)


def load_times(browser, url, loads, first="firstFrameAt"):
    """Milliseconds from navigation to the first frame, or to the first text with first="firstTextAt"
    (the empty module: to its start), cache off and past the service worker, so both pages come
    from the server."""
    browser.command("Network.enable")
    browser.command("Network.setCacheDisabled", cacheDisabled=True)
    browser.command("Network.setBypassServiceWorker", bypass=True)
    times = []
    for _ in range(loads):
        browser.navigate("about:blank")
        browser.navigate(url, wait=False)
        expression = "window.hollowmerle !== undefined && Math.max(window.hollowmerle.%s, " \
                     "window.hollowmerle.firstFrameAt) >= 0" % first
        wait_for(browser, expression, "a first frame or text")
        times.append(browser.evaluate("Math.max(window.hollowmerle.%s, window.hollowmerle.firstFrameAt)" % first))
    return statistics.median(times)


def as_phone(browser):
    """An emulated phone in portrait, where the page opens on its reading view."""
    browser.command("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=3, mobile=True)
    browser.command("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)


def renderer_cpu(browser):
    """CPU seconds of each of the browser's renderer processes by id, and the page's main-thread task time."""
    processes = browser.command("SystemInfo.getProcessInfo", session=False)["processInfo"]
    cpu = {p["id"]: p["cpuTime"] for p in processes if p["type"] == "renderer"}
    metrics = {m["name"]: m["value"] for m in browser.command("Performance.getMetrics")["metrics"]}
    return cpu, metrics["TaskDuration"]


def idle(browser, seconds):
    """Over `seconds` of a page left alone: (CPU ms of the renderer processes, the page's main-thread
    task ms, frames drawn, timers set)."""
    browser.command("Performance.enable")
    time.sleep(2)  # past the tail of loading: compiling, collecting
    counts = "[window.hollowmerle.frames, window.hollowmerle.timers]"
    frames0, timers0 = browser.evaluate(counts)
    cpu0, task0 = renderer_cpu(browser)
    time.sleep(seconds)
    cpu1, task1 = renderer_cpu(browser)
    frames1, timers1 = browser.evaluate(counts)
    # Over the renderers that ran all along: one that ends (a spare, a service worker's) takes its time with it.
    cpu = sum(cpu1[pid] - cpu0[pid] for pid in cpu1 if pid in cpu0)
    return cpu * 1000, (task1 - task0) * 1000, frames1 - frames0, timers1 - timers0


def key_latencies(page, keys):
    """For each key typed at the prompt: ms from the key event to its frame on the canvas, and to
    the next animation frame of a listener of the bench's own (the reference)."""
    browser = page.browser
    browser.evaluate("window.nextFrame = []; window.addEventListener('keydown', (e) => "
                     "requestAnimationFrame(() => window.nextFrame.push(performance.now() - e.timeStamp)))")
    browser.evaluate("window.hollowmerle.latencies = []")
    for i in range(keys):
        page.key("a" if i % 2 == 0 else "Backspace")
        wait_for(browser, "window.hollowmerle.latencies.length >= %d" % (i + 1), "the frame of key %d" % i)
        time.sleep(0.005)
    return browser.evaluate("window.hollowmerle.latencies"), browser.evaluate("window.nextFrame")


def text_latencies(page, keys):
    """For each key typed at the prompt in the reading view: ms from the key event until the field
    and the transcript show it, and whether that came before the next animation frame after the key
    (a listener of the bench's own, as the reference: the frame that shows it)."""
    browser = page.browser
    browser.evaluate("window.nextFrame = []; window.addEventListener('keydown', (e) => { const n ="
                     " window.hollowmerle.textLatencies.length; requestAnimationFrame(() => window.nextFrame.push("
                     "[performance.now() - e.timeStamp, window.hollowmerle.textLatencies.length > n])); }, true)")
    browser.evaluate("window.hollowmerle.textLatencies = []")
    for i in range(keys):
        page.key("a" if i % 2 == 0 else "Backspace")
        wait_for(browser, "window.nextFrame.length >= %d" % (i + 1), "the next frame after key %d" % i)
        time.sleep(0.005)
    return browser.evaluate("window.hollowmerle.textLatencies"), browser.evaluate("window.nextFrame")


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def gzip_size(path):
    with open(path, "rb") as file:
        return len(gzip.compress(file.read(), 9))


def wasm_sections(path):
    """Bytes of the module's code and data sections."""
    with open(path, "rb") as file:
        data = file.read()
    at, sizes = 8, {}
    while at < len(data):
        section = data[at]
        at += 1
        size = shift = 0
        while True:
            byte = data[at]
            at += 1
            size |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                break
        sizes[section] = size
        at += size
    return sizes.get(10, 0), sizes.get(11, 0)


def ok(condition):
    return "yes" if condition else "NO"


def idle_at_title_and_prompt(browser, page, url, title_shows, seconds):
    """Opens the page, and measures it idle at the title (once `title_shows` holds) and at the first prompt."""
    browser.navigate(url)
    wait_for(browser, "window.hollowmerle.settled() && (%s)" % title_shows, "the title")
    title_idle = idle(browser, seconds)
    page.key(" ")
    wait_for(browser, "window.hollowmerle.settled()", "the first turn")
    return title_idle, idle(browser, seconds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--idle-seconds", type=float, default=30)
    parser.add_argument("--keys", type=int, default=500)
    parser.add_argument("--loads", type=int, default=20)
    options = parser.parse_args()
    game_dir = options.build
    empty_dir = os.path.join(options.build, "bench", "empty")
    decoder = os.path.join(options.build, "host", "hm_decode_png")

    rows = []
    game_server, empty_server = StaticServer(game_dir), StaticServer(empty_dir)
    browser = Browser()
    try:
        game_load = load_times(browser, game_server.url, options.loads)
        empty_load = load_times(browser, empty_server.url, options.loads)
        print("load: game %.1f ms, empty module %.1f ms" % (game_load, empty_load), file=sys.stderr)
        browser.command("Network.setCacheDisabled", cacheDisabled=False)
        browser.command("Network.setBypassServiceWorker", bypass=False)

        page = Page(browser, decoder)
        title_idle, prompt_idle = idle_at_title_and_prompt(browser, page, game_server.url, "true",
                                                           options.idle_seconds)

        latencies, next_frame = key_latencies(page, options.keys)
        page.close()
    finally:
        browser.close()
    # The reading view, on an emulated phone, in a browser of its own.
    browser = Browser()
    try:
        as_phone(browser)
        reading_load = load_times(browser, game_server.url, options.loads, "firstTextAt")
        browser.command("Network.setCacheDisabled", cacheDisabled=False)
        page = Page(browser, decoder)
        reading_title_idle, reading_prompt_idle = idle_at_title_and_prompt(
            browser, page, game_server.url, "window.hollowmerle.view() === 'reading'", options.idle_seconds)
        shown_at, reading_frames = text_latencies(page, options.keys)
        page.close()
        print("reading view: load %.1f ms, idle title %s, prompt %s" % (reading_load, reading_title_idle,
                                                                        reading_prompt_idle), file=sys.stderr)
    finally:
        browser.close()
    # The reference idles in a browser of its own, so nothing of the game's page is left to finish.
    browser = Browser()
    try:
        browser.navigate(empty_server.url)
        wait_for(browser, "window.hollowmerle.firstFrameAt >= 0", "the empty module")
        empty_idle = idle(browser, options.idle_seconds)
        print("idle (cpu ms, task ms, frames): empty %s, title %s, prompt %s" % (empty_idle, title_idle, prompt_idle),
              file=sys.stderr)
    finally:
        browser.close()
        game_server.close()
        empty_server.close()

    seconds = options.idle_seconds
    rows.append("| page: navigation to the title drawn, local server (median of %d) | %.0f ms | the page with an empty "
                "module, to its start: %.0f ms | ≤ 300 ms | %s |" % (options.loads, game_load, empty_load,
                                                                    ok(game_load <= 300)))
    blinks = seconds * 1000 / 250
    for label, figures in (("at a key wait (title)", title_idle), ("reading a line, cursor blinking", prompt_idle)):
        cpu, task, frames, timers = figures
        key_wait = "key wait" in label
        limit = 0 if key_wait else int(blinks) + 1
        rows.append("| page: idle %s, %g s | page's main thread %.0f ms; %d frames, %d timers (all renderer "
                    "processes: %.0f ms CPU) | empty module: %.0f ms; %d frames (renderers: %.0f ms) | %s | %s |"
                    % (label, seconds, task, frames, timers, cpu, empty_idle[1], empty_idle[2], empty_idle[0],
                       "no frames, no timers" if key_wait else "≤ %d frames and timers (one a 250 ms blink)" % limit,
                       ok(frames <= limit and timers <= limit)))
    p95 = percentile(latencies, 0.95)
    rows.append("| page: key to canvas, %d keys | median %.1f ms, p95 %.1f ms | the next animation frame: median "
                "%.1f ms, p95 %.1f ms | p95 ≤ 17 ms | %s |"
                % (len(latencies), statistics.median(latencies), p95, statistics.median(next_frame),
                   percentile(next_frame, 0.95), ok(p95 <= 17)))
    rows.append("| page, reading view (phone): navigation to the first text, local server (median of %d) | %.0f ms | "
                "the screen view to its first frame: %.0f ms | ≤ 300 ms | %s |"
                % (options.loads, reading_load, game_load, ok(reading_load <= 300)))
    for label, figures in (("at a key wait (title)", reading_title_idle), ("reading a line", reading_prompt_idle)):
        cpu, task, frames, timers = figures
        rows.append("| page, reading view: idle %s, %g s | page's main thread %.0f ms; %d frames, %d timers "
                    "(renderers: %.0f ms CPU) | empty module: %.0f ms; %d frames (renderers: %.0f ms) | no frames, "
                    "no timers | %s |" % (label, seconds, task, frames, timers, cpu, empty_idle[1], empty_idle[2],
                                          empty_idle[0], ok(frames == 0 and timers == 0)))
    in_frame = sum(1 for _, shown in reading_frames if shown) / len(reading_frames)
    rows.append("| page, reading view: key to the field's echo and the transcript, %d keys | median %.2f ms, p95 "
                "%.2f ms; %.1f %% shown in the next frame | the next animation frame: median %.1f ms, p95 %.1f ms "
                "| ≥ 95 %% in the next frame | %s |"
                % (len(shown_at), statistics.median(shown_at), percentile(shown_at, 0.95), in_frame * 100,
                   statistics.median(f for f, _ in reading_frames), percentile([f for f, _ in reading_frames], 0.95),
                   ok(in_frame >= 0.95)))
    js, wasm = os.path.join(game_dir, "hollowmerle.js"), os.path.join(game_dir, "hollowmerle.wasm")
    empty_js, empty_wasm = os.path.join(empty_dir, "hollowmerle.js"), os.path.join(empty_dir, "hollowmerle.wasm")
    code, data = wasm_sections(wasm)
    total = gzip_size(js) + gzip_size(wasm)
    rows.append("| page: module and script, gzip -9 | %.1f KiB (script %.1f, module %.1f; module %.1f KiB code, "
                "%.1f KiB data) | empty module: %.1f KiB | reported | — |"
                % (total / 1024, gzip_size(js) / 1024, gzip_size(wasm) / 1024, code / 1024, data / 1024,
                   (gzip_size(empty_js) + gzip_size(empty_wasm)) / 1024))
    worker = gzip_size(os.path.join(game_dir, "service_worker.js"))
    rows.append("| page: the service worker's script, gzip -9 | %.2f KiB (%d bytes) | — | < 3 KiB | %s |"
                % (worker / 1024, worker, ok(worker < 3 * 1024)))
    print("\n".join(rows))


if __name__ == "__main__":
    main()
