"""The page in a headless Chromium: the game played with real key events, screens read back from the canvas.

Usage: web_test.py PAGE_DIR DECODER GOLDEN_DIR [unittest arguments, e.g. PageTest.test_walkthrough]

Each test serves PAGE_DIR (the built page: index.html, its scripts and style, hollowmerle.js and
hollowmerle.wasm) with python3 -m http.server and opens it in a Chromium of its own; the canvas is
decoded into cells by DECODER (hm_decode_png, the decoder of the window tests) and compared with
the golden screens in GOLDEN_DIR.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import PAGE_FILES, Browser, Failure, Page, StaticServer, wait_until, zoom_preferences  # noqa: E402

PAGE_DIR, DECODER, GOLDEN_DIR = sys.argv[1:4]
SHOTS = os.environ.get("HOLLOWMERLE_WEB_SHOTS")  # a folder to keep the screens seen in, if set


class Screen:
    """What the canvas should show: 25 rows of bytes with no trailing spaces, and the cursor as the
    decoder says it once lit ("ROW COLUMN"), "none" when hidden, or None when not looked at."""

    def __init__(self, rows, cursor):
        self.rows = rows
        self.cursor = cursor


def golden(name):
    """tests/golden/NAME.txt (described in tests/README.md): 25 rows, then the cursor."""
    with open(os.path.join(GOLDEN_DIR, name + ".txt"), "rb") as file:
        lines = file.read().split(b"\n")
    match = re.fullmatch(rb"cursor: row (\d+), column (\d+), (shown|hidden)", lines[25])
    if not match:
        raise Failure("%s.txt: no cursor line" % name)
    # A golden row keeps its spaces up to the cursor; the decoder leaves none at the end.
    return Screen([row.rstrip(b" ") for row in lines[:25]],
                  "%d %d" % (int(match[1]), int(match[2])) if match[3] == b"shown" else "none")


def golden_row(name, row):
    """Row ROW (from 1) of tests/golden/NAME.txt as text, trailing spaces removed: the game's words."""
    return golden(name).rows[row - 1].decode("ascii")


def with_prompt(turn, typed):
    """The first turn with `typed` (code page 437 bytes) echoed after the prompt on row 11."""
    rows = list(turn.rows)
    rows[10] = b"> " + typed
    return Screen(rows, None)


# North through the divide and up the far passage, then west out into the forest.
WAY_OUT = ["n"] * 14 + ["w"] * 5
# To the Waterfall Room's neighbour, where LOOK lists the ways out.
TO_THE_WATERFALL = ["n"] * 9 + ["w"] * 4


class PageCase(unittest.TestCase):
    """A static server of the page and a browser of the test's own."""

    browser_arguments = ()
    browser_preferences = None

    def setUp(self):
        self.server = StaticServer(PAGE_DIR)
        self.addCleanup(self.server.close)
        self.browser = Browser(extra=self.browser_arguments, preferences=self.browser_preferences)
        self.addCleanup(self.browser.close)

    def open(self, wait=True):
        page = Page(self.browser, DECODER, SHOTS)
        self.addCleanup(page.close)
        self.browser.navigate(self.server.url, wait)
        return page

    def wait_until(self, condition, what, timeout=10):
        wait_until(condition, what, timeout)

    def at_the_first_turn_reading(self):
        """The page in the reading view, as the player chose it, past the title by a key."""
        page = self.open()
        self.browser.evaluate("localStorage.setItem('hollowmerle-view', 'reading')")
        self.browser.navigate(self.server.url)
        page.wait_settled("loading")
        page.key(" ")
        page.wait_settled("the first turn")
        return page

    def phone_at_the_first_turn(self):
        """The page on an emulated phone in portrait, past the title by a tap."""
        emulate(self.browser, 390, 844, 3, True)
        page = self.open()
        page.wait_settled("loading")
        page.tap(195, 300)
        page.wait_settled("the first turn")
        return page


class PageTest(PageCase):

    def at_first_turn(self):
        page = self.open()
        page.wait_for_rows("the title", golden("title"))
        page.key(" ")
        page.wait_for_rows("the first turn", golden("first_turn"))
        return page

    def commands(self, page, commands):
        for command in commands:
            page.type(command + "\n")
            page.wait_settled(command, timeout=10)

    def test_walkthrough_to_the_ending_then_play_again(self):
        page = self.at_first_turn()
        self.assertEqual(self.browser.evaluate("document.title"), "Hollowmerle Cave")
        self.commands(page, WAY_OUT)
        page.wait_for_rows("the ending", golden("ending"))
        self.assertFalse(page.probe("ended"))
        page.key(" ")
        self.wait_until(lambda: page.probe("ended"), "the page to say the run ended")
        message = self.browser.evaluate("document.getElementById('message').textContent")
        self.assertIn("The game has ended", message)
        self.assertIn("Play again", message)

        page.key("Enter")
        page.wait_for_rows("the title of the second run", golden("title"))
        self.assertEqual(page.probe("runs"), 2)
        self.assertEqual(self.browser.evaluate("document.getElementById('message').textContent"), "")
        page.key("Enter")
        page.wait_for_rows("the first turn of the second run", golden("first_turn"))

    def command_shows_its_screen_then_goes_on(self, typed, screen, ends_run):
        page = self.at_first_turn()
        page.type(typed)
        page.wait_for_rows(screen, golden(screen))
        page.key("x")
        if ends_run:
            self.wait_until(lambda: page.probe("ended"), "the run to end after " + typed)
        else:
            page.wait_for_rows("the turn again", golden("first_turn"))

    def test_look_lists_the_ways_out(self):
        page = self.at_first_turn()
        self.commands(page, TO_THE_WATERFALL)
        page.type("L\n")
        page.wait_for_rows("LOOK", golden("look_waterfall_room"))

    def test_german_keyboard_letters_reach_the_echo(self):
        page = self.at_first_turn()
        # ü and ß on their own keys, é from the dead acute and E, Ü with Shift; what each key of
        # a German layout makes the browser report.
        page.key("ü", code="BracketLeft")
        page.key("ß", code="Minus")
        page.key("Dead", code="Equal", text="")
        page.key("é", code="KeyE")
        page.key("Ü", code="BracketLeft", modifiers=("shift",))
        page.key("Shift")  # a modifier on its own adds nothing
        page.key("x")
        page.wait_for_rows("the typed letters", with_prompt(golden("first_turn"), bytes([129, 225, 130, 154]) + b"x"))

    def test_a_held_key_repeats_and_the_line_stops_at_255_characters(self):
        page = self.at_first_turn()
        page.key("a", repeats=299)
        # The prompt and 255 characters wrap at column 80 over rows 11 to 14.
        line = b"> " + b"a" * 255
        screen = with_prompt(golden("first_turn"), b"")
        screen.rows[10:14] = [line[at:at + 80] for at in range(0, len(line), 80)]
        page.wait_for_rows("the longest line", screen)

    def test_keys_pressed_while_loading_are_kept_once(self):
        self.browser.command("Fetch.enable", patterns=[{"urlPattern": "*hollowmerle.js"}])
        page = self.open(wait=False)
        request = self.browser.wait_event("Fetch.requestPaused")
        self.assertFalse(self.browser.evaluate("window.hollowmerle.waiting()"))
        page.type(" help")  # the space leaves the title
        self.browser.command("Fetch.continueRequest", requestId=request["requestId"])
        page.wait_for_rows("the keys typed early, each once", with_prompt(golden("first_turn"), b"help"))
        page.key("Enter")
        page.wait_for_rows("the help", golden("help"))

    def test_more_keys_than_the_queue_holds_while_loading_all_arrive(self):
        self.browser.command("Fetch.enable", patterns=[{"urlPattern": "*hollowmerle.js"}])
        page = self.open(wait=False)
        request = self.browser.wait_event("Fetch.requestPaused")
        page.type(" take the lantern from the hook")  # 31 keys, past the queue's 15
        self.browser.command("Fetch.continueRequest", requestId=request["requestId"])
        page.wait_for_rows("every key typed early", with_prompt(golden("first_turn"), b"take the lantern from the hook"))

    def test_keys_from_before_the_end_prompt_do_not_end_the_run(self):
        page = self.at_first_turn()
        before = time.time()
        page.insert_text("  qUiT \nxyz")  # a paste behind QUIT: the prompt drops what follows
        page.wait_for_rows("the end-of-run prompt", golden("quit"))
        # A key pressed before the prompt showed, which the browser reports only now.
        self.browser.command("Input.dispatchKeyEvent", type="keyDown", key="x", code="KeyX", text="x",
                             windowsVirtualKeyCode=88, timestamp=before)
        self.browser.command("Input.dispatchKeyEvent", type="keyUp", key="x", code="KeyX", windowsVirtualKeyCode=88)
        page.wait_settled("the early key")
        self.assertFalse(page.probe("ended"))
        page.key("x")
        self.wait_until(lambda: page.probe("ended"), "the run to end at a key pressed after the prompt")

    def test_a_pasted_command_is_typed_whole(self):
        page = self.at_first_turn()
        self.browser.command("Browser.grantPermissions", session=False,
                             permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
        self.assertEqual(self.browser.evaluate("navigator.clipboard.writeText('take lantern\\r\\n').then(() => 'kept')",
                                               await_promise=True), "kept")
        # Ctrl+V is the browser's: it pastes into the field, line break and all.
        for kind in ("rawKeyDown", "keyUp"):
            self.browser.command("Input.dispatchKeyEvent", type=kind, key="v", code="KeyV", windowsVirtualKeyCode=86,
                                 modifiers=2, commands=["paste"] if kind == "rawKeyDown" else [])
        page.wait_for_rows("the lantern", golden("lantern"))

    def test_pause_holds_the_game_until_a_key(self):
        page = self.at_first_turn()
        page.key("Pause")
        page.key("x")  # ends the pause and is not typed
        page.type("help\n")
        page.wait_for_rows("the help", golden("help"))

    def test_alt_enter_switches_to_full_screen_and_back(self):
        page = self.at_first_turn()
        page.key("Enter", modifiers=("alt",))
        self.wait_until(lambda: self.browser.evaluate("document.fullscreenElement?.id") == "frame", "full screen")
        page.key("Enter", modifiers=("alt",))
        self.wait_until(lambda: self.browser.evaluate("document.fullscreenElement") is None, "the page again")
        page.wait_for_rows("the turn, nothing typed", golden("first_turn"))

    def test_ctrl_break_ends_the_run(self):
        page = self.at_first_turn()
        page.key("Cancel", code="Pause", modifiers=("ctrl",))
        self.wait_until(lambda: page.probe("ended"), "the run to end")
        page.wait_for_rows("the turn as it stood, no cursor", Screen(golden("first_turn").rows, "none"))

    def test_the_cursor_blinks_at_the_prompt(self):
        page = self.at_first_turn()
        seen = set()
        wait_until(lambda: seen.add(page.cells()[0]["cursor"]) or len(seen) >= 2, "the cursor lit and unlit", 5)
        self.assertEqual(seen, {"11 3", "none"})

    def test_the_browser_keeps_its_shortcuts_and_the_game_its_keys(self):
        page = self.at_first_turn()
        self.browser.evaluate("window.seenKeys = []; window.addEventListener('keydown', "
                              "(e) => window.seenKeys.push([e.key, e.defaultPrevented]))")
        # (key, modifiers, kept from the browser)
        cases = [(" ", (), True), ("ArrowDown", (), True), ("PageDown", (), True), ("Tab", (), True),
                 ("F1", (), True), ("F5", (), False), ("F11", (), False), ("l", ("ctrl",), False),
                 ("t", ("ctrl",), False), ("d", ("alt",), False)]
        for key, modifiers, _ in cases:
            if key == "F5":
                continue  # the reload would end the page under test; the rule is the same as F11's
            page.key(key, modifiers=modifiers)
        seen = self.browser.evaluate("window.seenKeys")
        want = [[key, kept] for key, _, kept in cases if key != "F5"]
        self.assertEqual(seen, want)
        self.assertEqual(self.browser.evaluate("window.scrollY"), 0)

    def test_the_screen_is_scaled_by_the_largest_whole_number_that_fits(self):
        self.open()
        # The player chose the screen view, which the page then keeps at every size.
        self.browser.evaluate("localStorage.setItem('hollowmerle-view', 'screen')")
        self.browser.navigate(self.server.url)
        facts = self.browser.evaluate(
            "(() => { const c = document.getElementById('screen'), s = getComputedStyle(c);"
            " return [c.width, c.height, s.imageRendering, getComputedStyle(document.body).backgroundColor,"
            " document.getElementById('keys').textContent]; })()")
        self.assertEqual(facts[:4], [640, 400, "pixelated", "rgb(0, 0, 0)"])
        self.assertIn("Alt+Enter", facts[4])
        # (viewport width, height, device pixels per CSS pixel, the canvas's CSS size); the status
        # line takes 21 CSS pixels and the key help wraps: one line of 22 at 1920, two below about
        # 1400, three below about 720, and it keeps only its key to the buttons and the buttons
        # at 420 or less high. 1.5 device pixels a CSS pixel show the screen at 1:1 in
        # device pixels, as Chrome lays out in 1/64 of a pixel. Where not even one device pixel a
        # pixel fits, the screen is scaled down to fit whole (smoothly).
        P, S = "pixelated", "auto"
        cases = [(1280, 900, 1, "1280px 800px", P), (1279, 900, 1, "640px 400px", P), (1280, 865, 1, "640px 400px", P),
                 (1920, 1300, 1, "1920px 1200px", P), (500, 300, 1, "367.078px 229.422px", S), (1280, 900, 2, "1280px 800px", P),
                 (700, 500, 2, "640px 400px", P), (701, 500, 1.5, "426.656px 266.656px", P),
                 (320, 240, 1, "271.078px 169.422px", S), (600, 380, 1, "530.906px 331.812px", S),
                 (639, 900, 1, "639px 399.375px", S), (390, 844, 3, "213.328px 133.328px", P)]
        for width, height, ratio, size, rendering in cases:
            with self.subTest(width=width, height=height, ratio=ratio):
                self.browser.command("Emulation.setDeviceMetricsOverride", width=width, height=height,
                                     deviceScaleFactor=ratio, mobile=False)
                want = "%d %d %g %s" % (width, height, ratio, size)

                def shown():
                    return self.browser.evaluate("innerWidth + ' ' + innerHeight + ' ' + devicePixelRatio + ' ' +"
                                                 " getComputedStyle(document.getElementById('screen')).width + ' ' +"
                                                 " getComputedStyle(document.getElementById('screen')).height")

                # The page sees the new viewport a frame or so later.
                wait_until(lambda: shown() == want, "the viewport " + want, 5)
                self.assertEqual(shown(), want)
                # Every row is in sight, and so are the two lines under the screen.
                inside = self.browser.evaluate(
                    "[...document.querySelectorAll('#screen, #message, #keys')].every((e) => {"
                    " const r = e.getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight &&"
                    " (e.id !== 'screen' || (r.left >= 0 && r.right <= innerWidth)); })")
                self.assertTrue(inside)
                smooth = self.browser.evaluate("getComputedStyle(document.getElementById('screen')).imageRendering")
                self.assertEqual(smooth, rendering)


# (test name, what is typed at the first turn, the golden screen it shows, whether the next key ends the run)
COMMANDS = [
    ("help", "HELP\n", "help", False),
    ("lantern", "take lantern\n", "lantern", False),
    ("quit", "  qUiT \n", "quit", True),
]
for _name, _typed, _screen, _ends in COMMANDS:
    setattr(PageTest, "test_%s_shows_its_screen_then_goes_on" % _name,
            lambda self, t=_typed, s=_screen, e=_ends: self.command_shows_its_screen_then_goes_on(t, s, e))


TERMINAL_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "terminal")


def walkthrough():
    """The terminal's walkthrough (one line a command; an empty line is the key at a key wait) and
    the stream's golden transcript of it, as lines."""
    with open(os.path.join(TERMINAL_DIR, "walkthrough.keys"), encoding="utf-8") as file:
        keys = file.read().split("\n")
    if keys and keys[-1] == "":
        keys.pop()
    with open(os.path.join(TERMINAL_DIR, "walkthrough.transcript"), encoding="utf-8") as file:
        transcript = file.read()
    return keys, transcript.split("\n")[:-1] if transcript.endswith("\n") else transcript.split("\n")


class PhoneTest(PageCase):
    """The page on an emulated phone in portrait: 390x844 CSS pixels, 3 device pixels each, touch."""

    def setUp(self):
        super().setUp()
        self.browser.command("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=3,
                             mobile=True)
        self.browser.command("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def open_here(self):
        page = self.open()
        page.wait_settled("loading")
        return page

    taps = 0

    def tap_the_text(self, page):
        # Each tap far from the one before, so that two are never a double tap, which selects a word.
        self.taps += 1
        page.tap(195, 200 if self.taps % 2 else 450)
        page.wait_settled("a tap")

    def test_the_walkthrough_typed_on_a_soft_keyboard_reads_as_the_stream(self):
        keys, transcript = walkthrough()
        page = self.open_here()
        self.assertEqual(page.probe("view()"), "reading")
        self.assertEqual(self.browser.evaluate("document.body.className"), "reading-view")
        self.browser.evaluate("document.activeElement.blur()")
        self.assertNotEqual(self.browser.evaluate("document.activeElement.id"), "command")
        for line in keys:
            if line:
                page.insert_text(line)
                page.wait_settled(line)
                self.assertEqual(self.browser.evaluate("document.getElementById('command').value"), line)
                page.key("Enter")  # a soft keyboard's Enter comes as the key
            else:
                self.tap_the_text(page)  # at a key wait a tap is the key, and focuses the field
            page.wait_settled(line or "a tap")
            self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command", line or "a tap")
        # The last empty line was the key at the end-of-run prompt.
        self.assertEqual(page.log_lines(), transcript)
        self.wait_until(lambda: page.probe("ended"), "the page to say the run ended")
        page.key("Enter")
        page.wait_settled("playing again")
        self.assertEqual(page.probe("runs"), 2)
        self.assertEqual(page.log_lines()[:len(transcript) + 2], transcript + ["", golden_row("title", 2)])
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command")

    def test_a_composed_character_reaches_the_game_once_when_committed(self):
        page = self.open_here()
        self.tap_the_text(page)  # leaves the title
        self.assertEqual(page.log_lines()[-1], "> ")
        self.browser.command("Input.imeSetComposition", text="e", selectionStart=1, selectionEnd=1)
        self.browser.command("Input.imeSetComposition", text="é", selectionStart=1, selectionEnd=1)
        page.wait_settled("composing")
        self.assertEqual(page.log_lines()[-1], "> ")  # not yet the game's
        self.assertEqual(self.browser.evaluate("document.getElementById('command').value"), "é")
        page.insert_text("é")  # commits the composition
        page.wait_settled("the commit")
        self.assertEqual(page.log_lines()[-1], "> é")
        self.assertEqual(self.browser.evaluate("document.getElementById('command').value"), "é")

        # The soft keyboard's Backspace edits the field; the game erases its line to match.
        page.soft_key("deleteBackward")
        page.wait_settled("Backspace")
        self.assertEqual(page.log_lines()[-1], "> ")
        self.assertEqual(self.browser.evaluate("document.getElementById('command').value"), "")
        # A "Unidentified" key down types nothing of itself.
        page.soft_key("noop")
        page.wait_settled("an unidentified key")
        self.assertEqual(page.log_lines()[-1], "> ")
        # Text with a line break (a paste, a keyboard's whole word) is typed whole, Enter and all.
        page.insert_text("help\n")
        page.wait_settled("help")
        lines = page.log_lines()
        self.assertIn("> help", lines)
        self.assertEqual(lines[-1], golden_row("help", 19))


class OnePieceTest(PageCase):
    """Text that arrives as one piece: a key wait takes its first line whole, as piped input's."""

    def paste(self, text):
        self.browser.command("Browser.grantPermissions", session=False,
                             permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
        self.browser.command("Emulation.setFocusEmulationEnabled", enabled=True)  # the clipboard wants focus
        self.browser.evaluate("navigator.clipboard.writeText(%s)" % json.dumps(text), await_promise=True)
        for kind in ("rawKeyDown", "keyUp"):  # Ctrl+V, the browser's own
            self.browser.command("Input.dispatchKeyEvent", type=kind, key="v", code="KeyV", windowsVirtualKeyCode=86,
                                 modifiers=2, commands=["paste"] if kind == "rawKeyDown" else [])

    def drop(self, text):
        x, y = self.browser.evaluate("(() => { const r = document.getElementById('command').getBoundingClientRect();"
                                     " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
        data = {"items": [{"mimeType": "text/plain", "data": text}], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.browser.command("Input.dispatchDragEvent", type=kind, x=x, y=y, data=data)

    def insert(self, text):
        self.browser.command("Input.insertText", text=text)

    def test_the_walkthrough_pasted_dropped_or_inserted_gives_the_terminals_transcript(self):
        keys, transcript = walkthrough()
        text = "\n".join(keys) + "\n"
        for way in ("paste", "drop", "insert"):
            with self.subTest(way=way):
                # The reading view shows the field where a drop can land.
                self.browser.command("Emulation.setDeviceMetricsOverride", width=390, height=844,
                                     deviceScaleFactor=1, mobile=False)
                page = self.open()
                page.wait_settled("loading")
                getattr(self, way)(text)
                # The end-of-run prompt drops what was left of the text: its last line, the key.
                self.wait_until(lambda: page.log_lines() == transcript and page.settled(),
                                "the terminal's transcript", 20)
                self.assertFalse(page.probe("ended"))
                page.key("x")
                self.wait_until(lambda: page.probe("ended"), "the run to end")

    def test_a_key_typed_alone_answers_a_key_wait_alone(self):
        page = self.open()
        page.wait_settled("loading")
        page.type(" look\n")  # the space leaves the title; LOOK is typed at the prompt
        page.wait_settled("LOOK")
        look = [golden_row("look_cave_mouth", row) for row in (12, 14)]  # the ways out, the key prompt
        self.assertEqual(page.log_lines()[-3:], ["> look"] + look)


class PlayAgainTest(PageCase):
    """At the end of a run on a phone, every Enter and a tap play again."""

    def test_a_soft_keyboards_enter_a_hardware_enter_and_a_tap_play_again(self):
        ways = {
            "soft Enter as text": lambda page: page.insert_text("\n"),
            "soft Enter as insertLineBreak": lambda page: page.soft_key("insertLineBreak"),
            "hardware Enter": lambda page: page.key("Enter"),
            "a letter's key": lambda page: page.key("x"),
            "a soft keyboard's letter": lambda page: page.insert_text("y"),
            "tap": lambda page: page.tap(195, 300),
        }
        emulate(self.browser, 390, 844, 3, True)
        for way, play_again in ways.items():
            with self.subTest(way=way):
                page = self.open()
                page.wait_settled("loading")
                page.tap(195, 300)  # leaves the title
                page.wait_settled("the first turn")
                page.insert_text("quit")
                page.key("Enter")
                page.wait_settled("QUIT")
                page.tap(195, 500)  # the key at the end-of-run prompt
                self.wait_until(lambda: page.probe("ended"), "the end of the run")
                self.assertIn("any key or tap to play again",
                              self.browser.evaluate("document.getElementById('message').textContent"))
                page.key("Shift")  # a modifier alone is no key of its own
                page.wait_settled("Shift")
                self.assertEqual(page.probe("runs"), 1)
                play_again(page)
                self.wait_until(lambda: page.probe("runs") == 2 and page.settled(), "the second run")
                self.assertEqual(page.log_lines()[-10], golden_row("title", 2))
                self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command")


class SettingsTest(PageCase):
    """The player's own settings: reduced motion, the browser's font size, and the page's icon."""

    def test_reduced_motion_gives_a_steady_cursor_in_both_views(self):
        self.browser.command("Emulation.setEmulatedMedia",
                             features=[{"name": "prefers-reduced-motion", "value": "reduce"}])
        page = self.open()
        page.wait_settled("loading")
        page.key(" ")
        page.wait_settled("the first turn")
        page.type("ab")
        page.wait_settled("ab")
        # The screen view: lit in every frame for four blink times, and no timer set.
        timers = page.probe("timers")
        deadline = time.monotonic() + 4 * 0.25
        while time.monotonic() < deadline:
            self.assertEqual(page.cells()[0]["cursor"], "11 5")
        self.assertEqual(page.probe("timers"), timers)
        # The reading view: the browser's blinking caret is hidden, a steady one stands after the text.
        self.browser.evaluate("document.getElementById('view').click(); document.getElementById('command').focus()")
        facts = self.browser.evaluate(
            "(() => { const f = document.getElementById('command'), c = document.getElementById('caret'),"
            " s = getComputedStyle(c), r = c.getBoundingClientRect(), m = document.createElement('canvas')"
            ".getContext('2d'); m.font = getComputedStyle(f).font; return [getComputedStyle(f).caretColor,"
            " s.display, s.animationName, Math.round(r.left - f.getBoundingClientRect().left -"
            " parseFloat(getComputedStyle(f).paddingLeft) - 1 - m.measureText('ab').width)]; })()")
        self.assertEqual(facts, ["rgba(0, 0, 0, 0)", "block", "none", 0])
        # Motion allowed again: the browser's caret, and the screen's cursor blinks.
        self.browser.command("Emulation.setEmulatedMedia", features=[])
        self.assertEqual(self.browser.evaluate("getComputedStyle(document.getElementById('caret')).display"), "none")

    def test_the_reading_views_text_follows_the_browsers_font_size(self):
        emulate(self.browser, 390, 844, 3, True)
        for default, want in ((16, 17), (24, 25.5), (32, 34)):
            with self.subTest(font_size=default):
                self.browser.command("Page.setFontSizes", fontSizes={"standard": default})
                page = self.open()
                page.wait_settled("loading")
                sizes = self.browser.evaluate("['log', 'command'].map((id) =>"
                                              " parseFloat(getComputedStyle(document.getElementById(id)).fontSize))")
                self.assertEqual(sizes, [want, want])

    def test_the_favicon_is_the_icon_tools_and_nothing_asks_for_favicon_ico(self):
        self.browser.command("Network.enable")
        page = self.open()
        page.wait_settled("loading")
        asked = [event["params"]["request"]["url"] for event in self.browser.events
                 if event.get("method") == "Network.requestWillBeSent"]
        self.assertFalse([url for url in asked if url.endswith("favicon.ico")])
        icon = self.browser.evaluate("document.querySelector('link[rel=icon]').href")
        self.assertEqual(icon, self.server.url + "icon-32.png")
        drawn = os.path.join(page.work, "icon.png")
        subprocess.run([os.path.join(os.path.dirname(DECODER), "hm_draw_icon"), "32", drawn], check=True)
        with open(drawn, "rb") as want, open(os.path.join(PAGE_DIR, "icon-32.png"), "rb") as got:
            self.assertEqual(got.read(), want.read())


class TranscriptTest(PageCase):
    """Selecting, copying and saving the transcript in the reading view."""

    def mouse(self, kind, x, y, clicks=1):
        self.browser.command("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                             buttons=1 if kind != "mouseReleased" else 0, clickCount=clicks)

    def test_a_selection_stays_selected_and_a_plain_click_goes_to_the_field(self):
        page = self.at_the_first_turn_reading()
        box = self.browser.evaluate("(() => { const r = document.getElementById('log').getBoundingClientRect();"
                                    " return [r.left, r.top]; })()")
        x, y = box[0] + 5, box[1] + 10
        self.mouse("mousePressed", x, y)
        for step in range(1, 6):
            self.mouse("mouseMoved", x + 40 * step, y + 30 * step)
        self.mouse("mouseReleased", x + 200, y + 150)
        page.wait_settled("the drag")
        selected = self.browser.evaluate("getSelection().toString()")
        self.assertIn(golden_row("title", 3), selected)
        self.assertNotEqual(self.browser.evaluate("document.activeElement.id"), "command")
        self.assertEqual(page.log_lines()[-1], "> ")  # the click that ended the drag was no key
        # A click that selects nothing puts the focus in the field, and keys go on.
        self.mouse("mousePressed", x + 100, y + 60)
        self.mouse("mouseReleased", x + 100, y + 60)
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command")
        self.assertEqual(self.browser.evaluate("getSelection().toString()"), "")

    def test_a_selection_and_the_text_read_back_keep_the_words_of_joined_lines_apart(self):
        self.at_the_first_turn_reading()
        # Each line of a paragraph with the one after it, as the stream printed them.
        pairs = self.browser.evaluate("[...document.querySelectorAll('#log > .prose')].flatMap((block) => {"
                                      " const lines = [...block.querySelectorAll('.line')].map((l) => l.textContent);"
                                      " return lines.slice(1).map((line, at) => [lines[at], line]); })")
        self.assertGreaterEqual(len(pairs), 4)
        self.browser.evaluate("getSelection().selectAllChildren(document.getElementById('log'))")
        selected = self.browser.evaluate("getSelection().toString()")
        shown = self.browser.evaluate("document.getElementById('log').innerText")
        for before, after in pairs:
            words = before.split()[-1] + " " + after.split()[0]
            self.assertIn(words, selected)
            self.assertIn(words, shown)
        self.assertIn("-" * 35 + "W + E" + "-" * 35, selected)  # a drawn line whole

    def test_the_whole_transcript_is_copied_and_saved_as_plain_text(self):
        page = self.at_the_first_turn_reading()
        page.type("look\n")
        page.wait_settled("LOOK")
        want = "".join(line + "\n" for line in page.log_lines())
        self.assertIn("> look\n%s\n" % golden_row("look_cave_mouth", 12), want)

        def click(button):
            x, y = self.browser.evaluate(
                "(() => { const r = document.getElementById(%r).getBoundingClientRect();"
                " return [r.left + r.width / 2, r.top + r.height / 2]; })()" % button)
            self.mouse("mousePressed", x, y)
            self.mouse("mouseReleased", x, y)

        self.browser.command("Browser.grantPermissions", session=False,
                             permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
        self.browser.command("Emulation.setFocusEmulationEnabled", enabled=True)
        click("copy")
        self.wait_until(lambda: self.browser.evaluate("navigator.clipboard.readText()", await_promise=True) == want,
                        "the transcript on the clipboard")
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command")

        folder = tempfile.mkdtemp(prefix="hm-web-saved-")
        self.addCleanup(shutil.rmtree, folder, True)
        self.browser.command("Browser.setDownloadBehavior", session=False, behavior="allow", downloadPath=folder)
        click("save")
        saved = os.path.join(folder, "hollowmerle-cave.txt")
        self.wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) == len(want.encode()),
                        "the saved transcript")
        with open(saved, encoding="utf-8") as file:
            self.assertEqual(file.read(), want)


# Each block of the transcript as laid out: its lines of text, the widths of the lines it shows
# (each run of text boxes at one height), its width and whether it overflows.
BLOCKS = """[...document.querySelectorAll("#log > div")].map((block) => {
  const range = document.createRange();
  range.selectNodeContents(block);
  const rows = new Map();
  for (const box of range.getClientRects()) {
    if (box.width === 0) continue;
    const top = Math.round(box.top);
    const row = rows.get(top) || [Infinity, -Infinity];
    rows.set(top, [Math.min(row[0], box.left), Math.max(row[1], box.right)]);
  }
  return { kind: block.className, lines: [...block.querySelectorAll(".line")].map((l) => l.textContent),
           rows: [...rows.values()].map(([left, right]) => right - left), width: block.clientWidth,
           fits: block.scrollWidth <= block.clientWidth };
})"""


# The drawn blocks of the transcript as laid out (their lines, each line's height, where each of
# their letters is), the prose's font size, and whether anything is wider than its box.
DRAWN = """(() => {
  const reading = document.getElementById("reading"), prose = document.querySelector("#log > .prose");
  const blocks = [...document.querySelectorAll("#log > .drawn")].map((block) => {
    const box = block.getBoundingClientRect();
    const lines = [...block.querySelectorAll(".line")];
    // The middle of each letter drawn whole (in a fixed-width font, an equal share of its part).
    const marks = lines.map((line) => [...line.querySelectorAll(".fixed")].flatMap((part) => {
      const r = part.getBoundingClientRect(), letters = [...part.dataset.text];
      return letters.map((character, at) => [character, r.left + (at + 0.5) * r.width / letters.length])
                    .filter(([character]) => character !== " ");
    }));
    return { lines: lines.map((line) => line.textContent), marks: marks,
             heights: lines.map((line) => line.getBoundingClientRect().height),
             lineHeight: parseFloat(getComputedStyle(block).lineHeight), size: parseFloat(getComputedStyle(block).fontSize),
             inside: lines.every((line) => [...line.querySelectorAll(".shown > *")].every((part) => {
               const r = part.getBoundingClientRect();
               return r.left >= box.left - 0.5 && r.right <= box.right + 0.5; })),
             fits: block.scrollWidth <= block.clientWidth };
  });
  return { blocks: blocks, prose: prose ? parseFloat(getComputedStyle(prose).fontSize) : 0,
           page: document.documentElement.scrollWidth <= innerWidth,
           reading: reading.scrollWidth <= reading.clientWidth,
           prose_fits: [...document.querySelectorAll("#log > div")].every((b) => b.scrollWidth <= b.clientWidth) };
})()"""


def check_drawn_blocks(test, facts, what=""):
    """The drawn blocks fit their column with their letters at the prose's size at least, each line on
    one row, the compass's N, + and S in one column and the frame's sides in line; nothing of the
    page or the transcript wider than it."""
    test.assertTrue(facts["page"] and facts["reading"] and facts["prose_fits"], (what, facts))
    test.assertTrue(facts["blocks"], what)
    for block in facts["blocks"]:
        test.assertGreaterEqual(block["size"], facts["prose"] - 0.01, (what, block))
        test.assertTrue(block["inside"] and block["fits"], (what, block))
        for height in block["heights"]:
            test.assertLessEqual(height, block["lineHeight"] * 1.05, (what, block))
        # A quarter of a character is the most any column may move.
        near = block["size"] * 0.6 / 4
        letters = [x for marks in block["marks"] for character, x in marks if character in "N+S"]
        if any("W + E" in line for line in block["lines"]):
            test.assertEqual(len(letters), 3, block)
            test.assertLessEqual(max(letters) - min(letters), near, (what, block))
        sides = [marks for marks in block["marks"] if marks and marks[0][0] == "I"]
        if sides:
            for end in (0, -1):
                ends = [marks[end][1] for marks in sides]
                test.assertLessEqual(max(ends) - min(ends), near, (what, block))


class ReflowTest(PageCase):
    """The reading view on a 390-pixel phone reads as prose."""

    def test_paragraphs_join_and_wrap_and_the_compass_is_one_block_that_fits(self):
        page = self.phone_at_the_first_turn()
        for command in ["n"] * 3:
            page.insert_text(command)
            page.key("Enter")
            page.wait_settled(command)
        blocks = self.browser.evaluate(BLOCKS)
        prose = [block for block in blocks if block["kind"] == "prose" and len(block["lines"]) > 1]
        self.assertIn(["Thin ice has formed on the walls here, glinting faintly in your lamplight.",
                       "A chilly draught slips past you, and each footstep you take rings out",
                       "ahead, returning in long echoes that fade slowly away into the silent", "darkness."],
                      [block["lines"] for block in prose])
        for block in prose:
            # Every shown line but a paragraph's last fills most of the width: no stubs.
            self.assertTrue(all(row >= 0.6 * block["width"] for row in block["rows"][:-1]), block)
            self.assertTrue(block["fits"], block)
        compass = [golden_row("first_turn", row).strip() for row in (2, 3, 4)]
        compasses = [block for block in blocks if block["kind"] == "drawn" and compass[1] in block["lines"]]
        self.assertEqual(len(compasses), 1)  # the stream repeats no row that did not change
        for block in compasses:
            self.assertEqual([line.strip() for line in block["lines"]], compass)
            self.assertTrue(block["fits"], block)
        check_drawn_blocks(self, self.browser.evaluate(DRAWN))
        # The title's credits are lines of their own, and so is every prompt.
        lines = [block["lines"] for block in blocks]
        self.assertEqual(lines[:4], [[golden_row("title", row)] for row in (2, 3, 4, 6)])
        self.assertEqual(lines[-1], ["> "])


class AccessibilityTest(PageCase):
    """The page as a screen reader finds it, through the accessibility tree, in the screen view."""

    def test_the_log_holds_each_turn_once_and_the_field_keeps_the_focus(self):
        keys, transcript = walkthrough()
        page = self.open()
        page.wait_settled("loading")
        self.assertEqual(page.probe("view()"), "screen")
        # Every line put in the log (in the block it joins), as it was put there: what a screen reader announces.
        self.browser.evaluate(
            "window.added = []; new MutationObserver((changes) => changes.forEach((c) => c.addedNodes.forEach("
            "(n) => n.classList?.contains('line') && window.added.push(n.textContent))))"
            ".observe(document.getElementById('log'), {childList: true, subtree: true})")
        spoken = [line for line in transcript if line]

        def check(after, expected=spoken):
            log, focused, others = page.accessibility()
            self.assertEqual(focused, ("textbox", "Command"), after)
            # The log grows, nothing read twice or again; its last line may be the open prompt.
            self.assertEqual(log[:-1], expected[:len(log) - 1], after)
            self.assertTrue(expected[len(log) - 1].startswith(log[-1]), after)
            return log, others

        check("loading")
        key_help = self.browser.evaluate("[...document.querySelectorAll('#keys *')].map((e) => e.textContent)")
        for line in keys[:-1]:
            page.type(line)
            page.wait_settled(line or "a key")
            if line:
                # The echo changes the open line; it adds nothing to the log.
                self.assertNotIn("> " + line, self.browser.evaluate("window.added"))
            page.key("Enter")
            page.wait_settled(line or "a key")
            log, others = check(line or "a key")
            if line:
                # The command is in the log as often as the stream shows it, and nowhere else.
                self.assertEqual(log[:-1].count("> " + line), spoken[:len(log) - 1].count("> " + line), line)
                self.assertFalse([text for text in others if line in text and text not in key_help], line)
        self.assertEqual(log, spoken)
        # What was added to the log, as it was added: the echo of a command is never added.
        added = [text for text in self.browser.evaluate("window.added") if text]
        announced = ["> " if line.startswith("> ") else line for line in spoken]
        self.assertGreater(len(added), 150)
        self.assertEqual(added, announced[len(announced) - len(added):])
        properties = self.browser.evaluate(
            "(() => { const l = document.getElementById('log'); return [l.getAttribute('role'),"
            " l.getAttribute('aria-live'), l.getAttribute('aria-relevant')]; })()")
        self.assertEqual(properties, ["log", "polite", "additions"])

        page.key(keys[-1] or " ")
        self.wait_until(lambda: page.probe("ended"), "the run to end")
        check("the end of the run")
        page.key("Enter")
        page.wait_settled("playing again")
        log, _ = check("playing again", spoken + spoken)  # the second run begins as the first
        self.assertEqual(log[:len(spoken) + 1], spoken + [golden_row("title", 2)])

    def test_very_long_output_keeps_the_newest_lines(self):
        page = self.open()
        page.wait_settled("loading")
        page.key(" ")
        page.wait_settled("the first turn")
        turn = page.log_lines()
        for _ in range(30):  # thirty times the help, about 900 lines
            page.type("help\n")
            page.wait_settled("help")
            page.key(" ")
            page.wait_settled("the turn")
        lines = page.log_lines()
        self.assertEqual(len(lines), 400)
        self.assertEqual(lines[-5:], turn[-5:])
        log, _, _ = page.accessibility()
        self.assertLessEqual(len(log), 400)


# The devices of the layout's tests: (name, CSS width, height, device pixels per CSS pixel, touch).
DEVICES = [
    ("4K desktop", 3840, 2160, 1, False), ("desktop", 1280, 800, 1, False), ("desktop window", 1000, 700, 1, False),
    ("narrow window", 900, 700, 1, False), ("small window", 700, 500, 1, False), ("smallest window", 640, 480, 1, False),
    ("zoom 400 %", 320, 200, 1, False), ("tablet portrait", 820, 1180, 2, True), ("tablet landscape", 1180, 820, 2, True),
    ("phone portrait", 390, 844, 3, True), ("phone landscape", 844, 390, 3, True), ("small phone", 320, 568, 2, True),
]

# Every control of the page that is shown, with its box, and what the key help says as shown.
CONTROLS = """(() => {
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
  const boxes = [...document.querySelectorAll("button")].filter(shown).map((e) => {
    const r = e.getBoundingClientRect();
    return [e.textContent, r.left, r.top, r.right, r.bottom];
  });
  const reading = document.getElementById("reading").getBoundingClientRect();
  return { boxes: boxes, help: document.getElementById("keys").innerText, wide: document.documentElement.scrollWidth,
           width: innerWidth, height: innerHeight, zoom: visualViewport.scale, view: window.hollowmerle.view(),
           reading: reading.height };
})()"""


def emulate(browser, width, height, ratio, touch):
    browser.command("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                    mobile=touch)
    browser.command("Emulation.setTouchEmulationEnabled", enabled=touch, maxTouchPoints=5 if touch else 1)


class LayoutTest(PageCase):
    """The page's controls and help on every device, by touch, mouse and the keyboard alone."""

    def test_every_control_is_in_sight_and_the_help_says_what_the_device_has(self):
        for name, width, height, ratio, touch in DEVICES:
            with self.subTest(device=name):
                emulate(self.browser, width, height, ratio, touch)
                page = self.open()
                page.wait_settled("loading")
                facts = self.browser.evaluate(CONTROLS)
                self.assertEqual((facts["width"], facts["height"], facts["zoom"]), (width, height, 1))
                self.assertLessEqual(facts["wide"], width)  # nothing wider than the viewport
                names = [box[0] for box in facts["boxes"]]
                self.assertIn(facts["view"] == "screen" and "Reading view" or "Screen view", names)
                self.assertIn("Save text", names)
                for label, left, top, right, bottom in facts["boxes"]:
                    self.assertTrue(left >= 0 and top >= 0 and right <= width and bottom <= height,
                                    "%s at %s" % (label, (left, top, right, bottom)))
                if touch:
                    self.assertEqual([n for n in names if n in ("N", "E", "S", "W", "LOOK", "HELP")],
                                     ["N", "E", "S", "W", "LOOK", "HELP"])
                    for keys in ("Pause", "Alt+Enter", "Ctrl+Break", "Shift+Tab"):
                        self.assertNotIn(keys, facts["help"])
                    self.assertIn("tap", facts["help"])
                else:
                    self.assertNotIn("LOOK", names)
                    self.assertIn("Shift+Tab", facts["help"])
                if facts["view"] == "reading":
                    # The text keeps most of a short viewport.
                    self.assertGreaterEqual(facts["reading"], height * 0.45)

    def test_the_keyboard_alone_reaches_the_buttons_and_comes_back(self):
        page = self.open()
        page.wait_settled("loading")
        page.key(" ")
        page.wait_settled("the first turn")
        page.key("Tab")  # Tab is the game's: eight spaces on the line
        page.wait_settled("Tab")
        self.assertEqual(self.browser.evaluate("document.getElementById('command').value"), " " * 8)
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command")
        page.key("Tab", modifiers=("shift",))
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "view")
        page.key("Enter")  # the focused button's
        wait_until(lambda: page.probe("view()") == "reading", "the reading view")
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "view")
        page.key("Tab")
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "copy")
        page.key("Escape")
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command")
        self.assertEqual(self.browser.evaluate("document.getElementById('command').value"), " " * 8)
        page.type("x")
        page.wait_settled("x")
        self.assertEqual(page.log_lines()[-1], "> " + " " * 8 + "x")

    def test_the_touch_buttons_type_a_command_as_the_player_would(self):
        emulate(self.browser, 390, 844, 3, True)
        page = self.open()
        page.wait_settled("loading")
        page.tap(195, 200)  # leaves the title
        page.wait_settled("the first turn")

        def tap_button(label):
            x, y = self.browser.evaluate(
                "(() => { const b = [...document.querySelectorAll('#commands button')].find((b) => b.textContent"
                " === %r); const r = b.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];"
                " })()" % label)
            page.tap(x, y)
            page.wait_settled(label)

        tap_button("N")
        lines = page.log_lines()
        self.assertEqual(lines[-6:-4], ["> N", ""])
        transcript = walkthrough()[1]
        self.assertEqual(lines[-4], transcript[transcript.index("> N") + 2], lines[-6:])  # north of the mouth
        tap_button("LOOK")
        self.assertEqual(page.log_lines()[-3], "> LOOK")
        self.assertEqual(page.log_lines()[-1], golden_row("look_cave_mouth", 14))  # the game's own words after LOOK
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command")


# Whether the reading view shows its last line whole and the command field, each inside the
# viewport's visible part (a pinch zoom's too).
NEWEST_IN_SIGHT = """(() => {
  const zoom = visualViewport, lines = document.querySelectorAll("#log .line");
  const last = lines[lines.length - 1].getBoundingClientRect();
  const reading = document.getElementById("reading").getBoundingClientRect();
  const field = document.getElementById("command").getBoundingClientRect();
  // Whole from top to bottom, and at least partly across (a pinch shows less than a field's width).
  const inside = (r) => r.top >= zoom.offsetTop - 1 && r.bottom <= zoom.offsetTop + zoom.height + 1 &&
                        r.right > zoom.offsetLeft && r.left < zoom.offsetLeft + zoom.width;
  return { last: last.bottom <= reading.bottom + 1 && last.top >= reading.top - 1 && inside(last),
           field: inside(field) };
})()"""


class FollowTest(PageCase):
    """The view follows the screen: turns and resizes choose it again, and keep the newest text in sight."""

    def view_at(self, page, width, height, ratio, touch):
        emulate(self.browser, width, height, ratio, touch)
        wait_until(lambda: self.browser.evaluate("innerWidth") == width, "the viewport %dx%d" % (width, height), 5)
        # The page's resize handlers have run by the second animation frame after the change.
        self.browser.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))",
                              await_promise=True)
        page.wait_settled("the new viewport")
        return page.probe("view()")

    def test_a_turn_or_a_resize_chooses_the_view_again_unless_the_player_chose_one(self):
        emulate(self.browser, 960, 600, 2, True)
        page = self.open()
        page.wait_settled("loading")
        # (width, height, device pixels a CSS pixel, touch, the view a load would choose): a small
        # tablet turned, a landscape phone (its characters would be 5 CSS pixels wide), a window resized.
        turns = [(960, 600, 2, True, "screen"), (600, 960, 2, True, "reading"), (960, 600, 2, True, "screen"),
                 (844, 390, 3, True, "reading"), (1280, 800, 1, False, "screen"), (500, 700, 1, False, "reading"),
                 (1280, 800, 1, False, "screen")]
        for width, height, ratio, touch, view in turns:
            with self.subTest(width=width, height=height):
                self.assertEqual(self.view_at(page, width, height, ratio, touch), view)
                # Nothing makes the browser zoom the page out to fit.
                self.assertEqual(self.browser.evaluate("[document.documentElement.scrollWidth <= innerWidth,"
                                                       " visualViewport.scale]"), [True, 1])
        self.browser.evaluate("document.getElementById('view').click()")  # the player's choice: reading
        for width, height, ratio, touch, _ in turns:
            with self.subTest(width=width, height=height, chosen="reading"):
                self.assertEqual(self.view_at(page, width, height, ratio, touch), "reading")

    def test_the_newest_text_and_the_field_stay_in_sight(self):
        emulate(self.browser, 390, 844, 3, True)
        page = self.open()
        page.wait_settled("loading")
        self.browser.evaluate("localStorage.setItem('hollowmerle-view', 'reading')")
        page.tap(195, 300)
        page.wait_settled("the first turn")
        for _ in range(3):  # text well past the height of any viewport below
            page.insert_text("help")
            page.key("Enter")
            page.wait_settled("help")
            page.key(" ")
            page.wait_settled("the turn")
        # Turns of a phone, a desktop window narrowed, and the browser's zoom (fewer CSS pixels, more device pixels each).
        for width, height, ratio, touch in [(844, 390, 3, True), (390, 844, 3, True), (1280, 800, 1, False),
                                            (900, 800, 1, False), (600, 800, 1, False), (400, 800, 1, False),
                                            (640, 400, 2, False), (320, 200, 4, False)]:
            with self.subTest(width=width, height=height, ratio=ratio):
                self.view_at(page, width, height, ratio, touch)
                wait_until(lambda: self.browser.evaluate(NEWEST_IN_SIGHT) == {"last": True, "field": True},
                           "the newest line and the field in sight: %s" % self.browser.evaluate(NEWEST_IN_SIGHT), 5)

    def test_the_reading_view_comes_back_at_its_newest_text(self):
        page = self.phone_at_the_first_turn()
        for command in ("help", "", "look", "", "n", "n"):
            if command:
                page.insert_text(command)
            page.key("Enter")
            page.wait_settled(command or "a key")
        # Turned to a wide screen and back, and switched to the screen view and back after scrolling back.
        for way in ("turn", "switch"):
            with self.subTest(way=way):
                if way == "turn":
                    self.assertEqual(self.view_at(page, 1280, 800, 1, False), "screen")
                    self.assertEqual(self.view_at(page, 390, 844, 3, True), "reading")
                else:
                    self.browser.evaluate("document.getElementById('reading').scrollTop = 0")
                    self.wait_until(lambda: not self.browser.evaluate(NEWEST_IN_SIGHT)["last"], "the text scrolled back")
                    for _ in range(2):
                        self.browser.evaluate("document.getElementById('view').click()")
                        page.wait_settled("the view switched")
                    self.assertEqual(page.probe("view()"), "reading")
                self.wait_until(lambda: self.browser.evaluate(NEWEST_IN_SIGHT) == {"last": True, "field": True},
                                "the newest line and the field in sight: %s" % self.browser.evaluate(NEWEST_IN_SIGHT), 2)

    def test_typing_brings_the_field_into_a_pinch_zoom(self):
        page = self.phone_at_the_first_turn()
        for scale in (2, 4):
            with self.subTest(scale=scale):
                self.browser.command("Emulation.setPageScaleFactor", pageScaleFactor=scale)
                wait_until(lambda: self.browser.evaluate("visualViewport.scale") == scale, "the pinch", 5)
                self.browser.evaluate("window.scrollTo(0, 0)")
                self.assertFalse(self.browser.evaluate(NEWEST_IN_SIGHT)["field"])
                page.insert_text("n")
                page.wait_settled("a letter")
                wait_until(lambda: self.browser.evaluate(NEWEST_IN_SIGHT)["field"], "the field in the pinch", 5)
                page.soft_key("deleteBackward")
                page.wait_settled("Backspace")


class ViewTest(PageCase):
    """The switch between the screen and the reading view, and the choice kept."""

    def test_the_button_switches_the_view_and_the_page_remembers(self):
        page = self.open()
        page.wait_settled("loading")
        self.assertEqual(page.probe("view()"), "screen")
        self.assertTrue(self.browser.evaluate("getComputedStyle(document.getElementById('frame')).display !== 'none'"))

        def click_the_button():
            x, y = self.browser.evaluate(
                "(() => { const r = document.getElementById('view').getBoundingClientRect();"
                " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
            for kind in ("mousePressed", "mouseReleased"):
                self.browser.command("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

        click_the_button()
        self.assertEqual(page.probe("view()"), "reading")
        self.assertEqual(self.browser.evaluate("getComputedStyle(document.getElementById('frame')).display"), "none")
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command")
        page.type(" ")  # keys go on in the reading view
        page.wait_settled("the first turn")
        self.assertEqual(page.log_lines()[-1], "> ")
        self.assertEqual(page.probe("timers"), 0)  # the hidden screen does not blink

        self.browser.navigate(self.server.url)
        page.wait_settled("the reload")
        self.assertEqual(page.probe("view()"), "reading")
        click_the_button()
        self.assertEqual(page.probe("view()"), "screen")
        page.wait_for_rows("the title", golden("title"))
        self.browser.navigate(self.server.url)
        page.wait_settled("the second reload")
        self.assertEqual(page.probe("view()"), "screen")


def cut_at(fraction):
    """A change that cuts a file short at `fraction` of its length."""
    def cut(path):
        with open(path, "r+b") as file:
            file.truncate(int(os.path.getsize(path) * fraction))
    return cut


def replace_with_a_page(path):
    """What a server that answers every address with its own page sends in the file's place."""
    with open(path, "w", encoding="utf-8") as file:
        file.write("<!DOCTYPE html><html><body><h1>Welcome</h1></body></html>\n")


# (file changed, the change, words the page must say): each said within a few seconds.
BROKEN_FILES = [
    ("hollowmerle.wasm", os.remove, "hollowmerle.wasm, could not be loaded"),
    ("hollowmerle.wasm", cut_at(0.5), "hollowmerle.wasm, arrived damaged or cut short"),
    ("hollowmerle.js", os.remove, "hollowmerle.js, could not be loaded"),
    ("hollowmerle.js", cut_at(0.5), "hollowmerle.js, arrived damaged or cut short"),
    ("hollowmerle.js", cut_at(0.95), "hollowmerle.js, arrived damaged or cut short"),
    ("hollowmerle.js", replace_with_a_page, "hollowmerle.js, arrived damaged or cut short"),
    ("views.js", cut_at(0.5), "views.js, arrived damaged or cut short"),
    ("loader.js", os.remove, "loader.js, could not be loaded"),
]


class FailedLoadTest(PageCase):
    """A page whose files are missing or damaged, or that is opened from the disk, in both views."""

    def serve(self, name, change):
        folder = tempfile.mkdtemp(prefix="hm-web-broken-")
        self.addCleanup(shutil.rmtree, folder, True)
        for kept in PAGE_FILES:
            shutil.copy(os.path.join(PAGE_DIR, kept), folder)
        change(os.path.join(folder, name))
        self.server.close()
        self.server = StaticServer(folder)
        self.addCleanup(self.server.close)

    def check(self, what, url=None):
        for width, height, view in [(800, 600, "screen-view"), (390, 844, "reading-view")]:
            with self.subTest(width=width, height=height):
                self.browser.command("Emulation.setDeviceMetricsOverride", width=width, height=height,
                                     deviceScaleFactor=1, mobile=False)
                self.browser.navigate(url or self.server.url)
                self.wait_until(lambda: self.browser.evaluate("document.getElementById('message').className"
                                                              " === 'failed'"), "the page to say it failed", 3)
                text, help_hidden, help_height, lines, fits, shown = self.browser.evaluate(
                    "(() => { const m = document.getElementById('message'), k = document.getElementById('keys');"
                    " return [m.textContent, k.hidden, k.offsetHeight,"
                    " m.offsetHeight / parseFloat(getComputedStyle(m).lineHeight), m.scrollWidth <= m.clientWidth,"
                    " document.body.className]; })()")
                if "views.js" not in what:
                    self.assertEqual(shown, view)
                self.assertIn(what, text)
                for words in ("Aborted", "RuntimeError", "CompileError", "SyntaxError", "ASSERTIONS", "Press Enter",
                              "Type a command"):
                    self.assertNotIn(words, text)
                self.assertTrue(help_hidden)
                self.assertEqual(help_height, 0)
                self.assertTrue(fits)
                self.assertGreaterEqual(lines, 2)  # it wraps rather than being cut off
                return text

    def test_a_missing_or_damaged_file_is_said_in_plain_words(self):
        for name, change, what in BROKEN_FILES:
            with self.subTest(file=name, change=getattr(change, "__name__", "")):
                self.serve(name, change)
                text = self.check(what)
                self.assertIn("Reload the page", text)

    def test_a_page_opened_from_the_disk_says_to_serve_it(self):
        text = self.check("cannot start from a file opened on the disk", "file://" + os.path.abspath(
            os.path.join(PAGE_DIR, "index.html")))
        self.assertIn("web server", text)


class NoWebAssemblyTest(PageCase):
    """A browser without WebAssembly."""

    def test_the_page_says_what_is_missing(self):
        self.browser.command("Page.addScriptToEvaluateOnNewDocument", source="delete window.WebAssembly;")
        self.open()
        message = self.browser.evaluate("document.getElementById('message').textContent")
        self.assertIn("needs WebAssembly", message)


class ScrollBackTest(PageCase):
    """The reading view's transcript scrolled back from the keyboard alone."""

    browser_arguments = ("--disable-smooth-scrolling",)  # each key's scroll done before the next key

    def scrolled(self):
        """Where the transcript is scrolled: (its top, the top of its newest text, a page's height)."""
        return self.browser.evaluate("(() => { const r = document.getElementById('reading');"
                                     " return [r.scrollTop, r.scrollHeight - r.clientHeight, r.clientHeight]; })()")

    def test_shift_and_the_page_keys_scroll_from_the_field_and_the_transcript_scrolls_by_its_own_keys(self):
        page = self.at_the_first_turn_reading()
        for _ in range(3):
            page.type("help\n")
            page.wait_settled("help")
            page.key(" ")
            page.wait_settled("the turn")
        page.type("lo")
        page.wait_settled("lo")
        self.assertIn("Shift+PageUp", self.browser.evaluate("document.getElementById('keys').innerText"))
        top, newest, height = self.scrolled()
        self.assertGreater(newest, 2 * height)
        self.assertGreaterEqual(top, newest - 2)

        def line_untouched(what):
            self.assertEqual(self.browser.evaluate("document.getElementById('command').value"), "lo", what)
            self.assertEqual(page.log_lines()[-1], "> lo", what)

        # From the field: (key, modifiers, where the transcript's top is after it, from where it was).
        steps = [("PageUp", lambda before: newest - 1.5 * height < before[0] < newest - 0.5 * height),
                 ("PageUp", lambda before: before[0] < newest - 1.5 * height),
                 ("PageDown", lambda before: newest - 1.5 * height < before[0] < newest - 0.5 * height),
                 ("Home", lambda before: before[0] == 0),
                 ("End", lambda before: before[0] >= newest - 2)]
        for key, where in steps:
            page.key(key, modifiers=("shift",))
            wait_until(lambda: where(self.scrolled()), "Shift+%s to scroll the transcript: %s" % (key, self.scrolled()), 5)
            line_untouched("Shift+" + key)
            self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command")

        # Shift+Tab reaches the transcript, named, and its own keys scroll it.
        page.key("Tab", modifiers=("shift",))
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "reading")
        self.assertEqual(page.accessibility()[1], ("region", "Transcript"))
        steps = [("PageUp", lambda before: before[0] < newest - 0.5 * height), ("Home", lambda before: before[0] == 0),
                 ("ArrowDown", lambda before: before[0] > 0), ("End", lambda before: before[0] >= newest - 2)]
        for key, where in steps:
            page.key(key)
            wait_until(lambda: where(self.scrolled()), "%s to scroll the focused transcript: %s" % (key, self.scrolled()), 5)
            line_untouched(key)
        # Tab goes on to the field and types nothing.
        page.key("Tab")
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command")
        page.wait_settled("Tab")
        line_untouched("Tab")
        # Typing on the transcript scrolled back goes to the field and brings the newest text back.
        page.key("Tab", modifiers=("shift",))
        page.key("Home")
        wait_until(lambda: self.scrolled()[0] == 0, "the transcript at its start", 5)
        page.key("o")
        page.wait_settled("o")
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command")
        self.assertEqual(page.log_lines()[-1], "> loo")
        wait_until(lambda: self.scrolled()[0] >= self.scrolled()[1] - 2, "the newest text again", 5)


class ZoomTest(unittest.TestCase):
    """The browser's own zoom (its default zoom setting, as the player sets it) and the screen."""

    def setUp(self):
        self.server = StaticServer(PAGE_DIR)
        self.addCleanup(self.server.close)

    def shown_at(self, width, height, percent):
        """The view and the screen's width in device pixels (0 in the reading view) in a window whose
        page is `width` by `height` CSS pixels at 100 %, zoomed to `percent`."""
        browser = Browser(width, height + self.chrome, preferences=zoom_preferences(percent))
        try:
            page = Page(browser, DECODER)
            browser.navigate(self.server.url)
            page.wait_settled("loading")
            ratio = browser.evaluate("devicePixelRatio")
            self.assertAlmostEqual(ratio, percent / 100, 2)
            return browser.evaluate("[window.hollowmerle.view(), Math.round(document.getElementById('screen')"
                                    ".getBoundingClientRect().width * devicePixelRatio)]")
        finally:
            browser.close()

    def test_zoom_keeps_the_screens_size_on_the_monitor_or_gives_the_reading_view(self):
        # What the window's own frame takes of its height, so that the pages below are as named.
        browser = Browser(1280, 900)
        try:
            self.chrome = 900 - browser.evaluate("innerHeight")
        finally:
            browser.close()
        # (the page's size at 100 %, the zoom, the view, the screen's width in device pixels): at 150 %
        # a 1280x1024 page is 853.33 CSS pixels wide, which two device pixels a pixel fill exactly.
        cases = [(1280, 1024, 100, "screen", 1280), (1280, 1024, 125, "screen", 1280), (1280, 1024, 150, "screen", 1280),
                 (1280, 1024, 200, "screen", 1280), (1440, 900, 100, "screen", 1280), (1440, 900, 125, "screen", 1280),
                 (1440, 900, 150, "reading", 0), (1440, 900, 200, "reading", 0)]
        for width, height, percent, view, device in cases:
            with self.subTest(width=width, height=height, zoom=percent):
                self.assertEqual(self.shown_at(width, height, percent), [view, device])

    def test_zoom_in_the_same_window_that_would_shrink_the_screen_gives_the_reading_view(self):
        # A 4K monitor: five device pixels a pixel at 100 %. At 300 % the same window would fit only
        # four (still more than a CSS pixel a pixel); the page keeps what it showed or reads as prose.
        browser = Browser()
        self.addCleanup(browser.close)
        page = Page(browser, DECODER)
        emulate(browser, 3840, 2160, 1, False)
        browser.navigate(self.server.url)
        for width, height, ratio, view, device in [(3840, 2160, 1, "screen", 3200), (1280, 720, 3, "reading", 0),
                                                   (3840, 2160, 1, "screen", 3200)]:
            with self.subTest(width=width, ratio=ratio):
                emulate(browser, width, height, ratio, False)
                wait_until(lambda: browser.evaluate("innerWidth") == width, "the viewport", 5)
                page.wait_settled("the new viewport")
                wait_until(lambda: browser.evaluate(
                    "[window.hollowmerle.view(), Math.round(document.getElementById('screen').getBoundingClientRect()"
                    ".width * devicePixelRatio)]") == [view, device], "the %s view" % view, 5)


class FocusTest(PageCase):
    """Where the keys go is shown in the screen view: a frame round the screen while the field has them."""

    def ring(self, page):
        """The colours of the frame's place above the screen, and of the page well away from it."""
        left, top, width = self.browser.evaluate("(() => { const r = document.getElementById('screen')"
                                                 ".getBoundingClientRect(); return [r.left, r.top, r.width]; })()")
        return (page.colours_seen(left - 4, top - 4, width + 8, 2), page.colours_seen(left, top - 30, width, 2))

    def check_frame(self, page, focused, what):
        ring, away = self.ring(page)
        background = away[0][0]
        if focused:
            self.assertNotEqual(ring[0][0], background, what)
            self.assertGreaterEqual(ring[0][1], 0.9 * sum(count for _, count in ring), what)
        else:
            self.assertEqual([colour for colour, _ in ring], [background], what)

    def test_the_screen_is_framed_while_the_field_has_the_focus_in_plain_and_forced_colours(self):
        self.browser.command("Emulation.setFocusEmulationEnabled", enabled=True)  # a window with the focus
        page = self.open()
        self.browser.evaluate("localStorage.setItem('hollowmerle-view', 'screen')")
        for forced in (False, True):
            with self.subTest(forced_colours=forced):
                self.browser.command("Emulation.setEmulatedMedia", features=[
                    {"name": "forced-colors", "value": "active" if forced else "none"}])
                self.browser.navigate(self.server.url)
                page.wait_for_rows("the title", golden("title"))  # a wait with no cursor
                self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command")
                self.check_frame(page, True, "the field at the title")
                page.key("Tab", modifiers=("shift",))
                self.assertEqual(self.browser.evaluate("document.activeElement.id"), "view")
                self.check_frame(page, False, "a button")
                page.key("Escape")
                self.assertEqual(self.browser.evaluate("document.activeElement.id"), "command")
                self.check_frame(page, True, "the field again")


# The text-spacing rule of WCAG 2.2's 1.4.12, as a player's style sheet sets it.
TEXT_SPACING = ("* { line-height: 1.5 !important; letter-spacing: 0.12em !important; word-spacing: 0.16em !important; }"
                " p { margin-bottom: 2em !important; }")
# The reading view's devices: (name, CSS width, height, device pixels a CSS pixel, touch).
READING_DEVICES = [("phone", 390, 844, 3, True), ("tablet", 820, 1180, 2, True), ("desktop", 1280, 800, 1, False)]


class SpacingCase(PageCase):
    """The reading view after the compass and the help's frame, on a phone, a tablet and a desktop."""

    def check_every_device(self, style=None):
        for name, width, height, ratio, touch in READING_DEVICES:
            with self.subTest(device=name):
                emulate(self.browser, width, height, ratio, touch)
                page = self.open()
                self.browser.evaluate("localStorage.setItem('hollowmerle-view', 'reading')")
                self.browser.navigate(self.server.url)
                if style:
                    self.browser.evaluate("document.head.appendChild(document.createElement('style')).textContent = %s"
                                          % json.dumps(style))
                page.wait_settled("loading")
                page.key(" ")
                page.wait_settled("the first turn")
                page.type("help\n")
                page.wait_settled("the help")
                facts = self.browser.evaluate(DRAWN)
                self.assertEqual(len(facts["blocks"]), 2, name)  # the compass and the frame
                check_drawn_blocks(self, facts, name)


class TextSpacingTest(SpacingCase):

    def test_the_text_spacing_rule_scrolls_nothing_sideways(self):
        self.check_every_device(TEXT_SPACING)


class MinimumFontTest(SpacingCase):
    browser_preferences = {"webkit": {"webprefs": {"minimum_font_size": 24}}}

    def test_a_24_pixel_minimum_font_size_scrolls_nothing_sideways(self):
        self.check_every_device()
        self.assertGreaterEqual(float(self.browser.evaluate("parseFloat(getComputedStyle("
                                                            "document.querySelector('#log > .drawn')).fontSize)")), 24)


class ForcedColoursTest(PageCase):
    """Forced colours with reduced motion: the reading view, and a steady caret that shows."""

    def test_the_caret_is_steady_and_seen_at_the_end_of_the_text(self):
        self.browser.command("Emulation.setEmulatedMedia", features=[
            {"name": "forced-colors", "value": "active"}, {"name": "prefers-reduced-motion", "value": "reduce"}])
        page = self.open()
        page.wait_settled("loading")
        self.assertEqual(page.probe("view()"), "reading")
        page.key(" ")
        page.wait_settled("the first turn")
        page.type("ab")
        page.wait_settled("ab")
        self.browser.command("Emulation.setFocusEmulationEnabled", enabled=True)
        caret, field, offset = self.browser.evaluate(
            "(() => { const f = document.getElementById('command'), c = document.getElementById('caret'),"
            " s = getComputedStyle(f), m = document.createElement('canvas').getContext('2d'),"
            " box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };"
            " m.font = [s.fontStyle, s.fontWeight, s.fontSize, s.fontFamily].join(' ');"
            " return [box(c), box(f), c.getBoundingClientRect().left - f.getBoundingClientRect().left -"
            " parseFloat(s.paddingLeft) - parseFloat(s.borderLeftWidth) - m.measureText('ab').width]; })()")
        self.assertAlmostEqual(offset, 0, delta=0.5)  # just after the text
        # The caret's colour is not the field's, and twelve looks over three seconds (a blink is
        # about half a second) find the caret and the field, blinking caret and all, the same.
        left, top, width, height = caret
        blank = page.colours_seen(field[0] + field[2] - 20, top, 10, height)
        shots = []
        for _ in range(12):
            shots.append((page.colours_seen(left, top, width, height),
                          page.colours_seen(field[0], field[1], field[2], field[3])))
            time.sleep(0.25)
        self.assertNotEqual(shots[0][0][0][0], blank[0][0])
        self.assertEqual([shot == shots[0] for shot in shots], [True] * 12)
        # The player's choice of the screen view stands.
        self.browser.evaluate("localStorage.setItem('hollowmerle-view', 'screen')")
        self.browser.navigate(self.server.url)
        page.wait_settled("the reload")
        self.assertEqual(page.probe("view()"), "screen")


class ViewChoiceTest(PageCase):
    """Where the page opens on the screen view: where its characters are at least 8 by 16 CSS pixels."""

    def test_the_screen_view_only_where_its_characters_are_8_by_16_css_pixels_or_more(self):
        # (CSS width, height, device pixels a CSS pixel, touch, the view)
        cases = [(844, 390, 3, True, "reading"), (390, 844, 3, True, "reading"), (960, 600, 2, True, "screen"),
                 (600, 960, 2, True, "reading"), (700, 500, 1, False, "screen"), (639, 900, 1, False, "reading"),
                 (1280, 800, 1, False, "screen"), (1180, 820, 2, True, "screen")]
        for width, height, ratio, touch, view in cases:
            with self.subTest(width=width, height=height, ratio=ratio):
                emulate(self.browser, width, height, ratio, touch)
                page = self.open()
                page.wait_settled("loading")
                shown = self.browser.evaluate("[window.hollowmerle.view(), document.getElementById('screen')"
                                              ".getBoundingClientRect().width]")
                self.assertEqual(shown[0], view)
                if view == "screen":
                    self.assertGreaterEqual(shown[1], 640)  # 80 characters of 8 CSS pixels


# Keeps each media query the page asks for, and tells them of a change as a browser does when the
# screen changes under the page: a change event to each list whose answer changed. Headless
# Chromium changes devicePixelRatio without it.
WATCH_MEDIA = """(() => {
  const lists = [];
  const ask = window.matchMedia.bind(window);
  window.matchMedia = (query) => {
    const list = ask(query);
    lists.push({ list: list, matches: list.matches });
    return list;
  };
  window.screenChanged = () => {
    for (const entry of lists) {
      if (entry.list.matches === entry.matches) continue;
      entry.matches = entry.list.matches;
      entry.list.dispatchEvent(new MediaQueryListEvent("change", { media: entry.list.media, matches: entry.matches }));
    }
  };
})();"""


class PixelRatioTest(PageCase):
    """A window moved between monitors of one and two device pixels a CSS pixel, and back, twice."""

    def test_every_move_to_another_monitor_refits_the_screen(self):
        self.browser.command("Page.addScriptToEvaluateOnNewDocument", source=WATCH_MEDIA)
        emulate(self.browser, 1000, 700, 1, False)
        page = self.open()
        page.wait_settled("loading")
        self.assertEqual(page.probe("view()"), "screen")
        for ratio, size in [(1, "640px"), (2, "960px"), (1, "640px"), (2, "960px"), (1, "640px")]:
            with self.subTest(ratio=ratio):
                emulate(self.browser, 1000, 700, ratio, False)
                wait_until(lambda: self.browser.evaluate("devicePixelRatio") == ratio, "the monitor", 5)
                self.browser.evaluate("screenChanged()")
                wait_until(lambda: self.browser.evaluate("getComputedStyle(document.getElementById('screen')).width")
                           == size, "the screen at %s" % size, 5)


AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "axe-core", "axe.min.js")
AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa", "best-practice"]
# Where the checker looks: (name, CSS width, height, device pixels a CSS pixel, touch); 400 % is a
# 1280x800 window zoomed so.
AXE_VIEWPORTS = [("desktop", 1280, 800, 1, False), ("tablet", 820, 1180, 2, True), ("phone", 390, 844, 3, True),
                 ("zoom 400 %", 320, 200, 4, False)]
# The states the checker looks at: (name, what is typed from the title to reach it, whether the run is over).
AXE_STATES = [("the_title", "", False), ("a_prompt", " ", False), ("the_help", " help\n", False),
              ("the_end_prompt", " quit\n", False), ("after_the_end", " quit\n ", True)]


class AxeTest(PageCase):
    """The accessibility checker axe-core (tests/web/package-lock.json's), in every state, view and viewport."""

    def check_state(self, typed, ended):
        if not os.path.exists(AXE):
            raise Failure("no axe-core in tests/web/node_modules: run scripts/install-deps.sh test (npm ci there)")
        with open(AXE, encoding="utf-8") as file:
            checker = file.read()
        page = self.open()
        page.wait_settled("loading")
        for character in typed:
            page.key("Enter" if character == "\n" else character)
            page.wait_settled(repr(character))
        wait_until(lambda: page.probe("ended") == ended, "the run %s" % ("over" if ended else "going on"))
        self.browser.evaluate(checker)
        for name, width, height, ratio, touch in AXE_VIEWPORTS:
            emulate(self.browser, width, height, ratio, touch)
            wait_until(lambda: self.browser.evaluate("innerWidth") == width, "the viewport", 5)
            for view in ("screen", "reading"):
                with self.subTest(viewport=name, view=view):
                    if page.probe("view()") != view:
                        self.browser.evaluate("hollowmerlePage.switchView()")
                    self.browser.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))",
                                          await_promise=True)
                    self.assertEqual(page.probe("view()"), view)
                    found = self.browser.evaluate(
                        "axe.run(document, { runOnly: { type: 'tag', values: %s }, resultTypes: ['violations'] })"
                        ".then((r) => r.violations.map((v) => [v.id, v.impact, v.nodes.map((n) => n.target.join(' '))]))"
                        % json.dumps(AXE_TAGS), await_promise=True)
                    self.assertEqual(found, [])


for _name, _typed, _ended in AXE_STATES:
    setattr(AxeTest, "test_axe_finds_nothing_at_%s" % _name,
            lambda self, t=_typed, e=_ended: self.check_state(t, e))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
