#!/usr/bin/python3
"""The window as a screen reader sees it: a real AT-SPI client (pyatspi) on a private session bus
with the desktop's accessibility bus, the game on a private X server.

Usage: accessible_window_test.py GAME TERMINAL_TEST_DIR [TEST ...]
Exits 77 (skipped) when a tool it needs is not installed.
"""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SKIPPED = 77
LAUNCHER = '/usr/libexec/at-spi-bus-launcher'
BRIDGE_PARTS = ('hollowmerle-access', 'libatk-bridge', 'libatk-1.0', 'libatspi')
PATIENCE = 20  # seconds: a deadline that catches a hang, never a pause

try:
    import gi
    gi.require_version('Atspi', '2.0')
    from gi.repository import GLib, Gio
except (ImportError, ValueError) as missing:
    print(f'skipped: the AT-SPI client is missing ({missing}); install python3-pyatspi', file=sys.stderr)
    sys.exit(SKIPPED)


def bus_call(destination, path, interface, method, args=None, timeout_ms=5000):
    """A method call on the session bus; its answer, unpacked."""
    return Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(destination, path, interface, method, args, None,
                                                           Gio.DBusCallFlags.NONE, timeout_ms, None).unpack()


def bus_daemon_call(method, *names):
    """A method of the session bus's daemon, with bus names as its arguments; its one answer."""
    args = GLib.Variant('(' + 's' * len(names) + ')', names) if names else None
    return bus_call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', method, args)[0]


def ensure_accessibility_bus(tries=3):
    """Starts the accessibility bus before the client's own library asks for it.

    Once in a few hundred runs on a loaded machine the bus's launcher, started by the session bus, never answers
    GetAddress; the client library would then wait 25 s and abort. So the harness asks first, and when the launcher
    does not answer it says where the launcher waits and ends it and its bus, and the session bus starts a new one."""
    for attempt in range(tries):
        try:
            return bus_call('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress', timeout_ms=PATIENCE * 250)[0]
        except GLib.Error as error:
            if attempt == tries - 1:
                raise
            print(f'the accessibility bus did not answer ({error.message}); starting it again', file=sys.stderr)
        try:
            launcher = bus_daemon_call('GetConnectionUnixProcessID', 'org.a11y.Bus')
        except GLib.Error:
            continue  # it is gone already
        for task in os.listdir(f'/proc/{launcher}/task'):
            try:
                with open(f'/proc/{launcher}/task/{task}/wchan') as wchan, \
                        open(f'/proc/{launcher}/task/{task}/stack') as stack:
                    print(f'launcher {launcher} thread {task} waits in {wchan.read()}:\n{stack.read()}', file=sys.stderr)
            except OSError:
                pass
        with open(f'/proc/{launcher}/task/{launcher}/children') as children:
            bus = [int(child) for child in children.read().split()]
        for process in [launcher, *bus]:
            os.kill(process, 9)


if os.environ.get('HM_ACCESS_INNER'):
    ensure_accessibility_bus()
try:
    import pyatspi
except (ImportError, ValueError) as missing:
    print(f'skipped: the AT-SPI client is missing ({missing}); install python3-pyatspi', file=sys.stderr)
    sys.exit(SKIPPED)

GAME = sys.argv[1] if len(sys.argv) > 1 else ''
TERMINAL_TESTS = sys.argv[2] if len(sys.argv) > 2 else ''
# The version of project() in CMakeLists.txt, which the application gives as its toolkit's.
VERSION = os.environ.get('HOLLOWMERLE_VERSION', '')
GOLDEN = os.path.join(os.path.dirname(TERMINAL_TESTS), 'golden')
CELL = (8, 16)  # the font's cell at 1x: 80 x 25 of them make the 640 x 400 picture


def wait_until(condition, what, timeout=PATIENCE):
    """Runs the client's events until condition() holds; fails after the deadline, saying what (or what()) it waited for."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f'timed out waiting for {what() if callable(what) else what}')
        # Sleeps until the bus says something, or for a moment to look again.
        timer = GLib.timeout_source_new(20)
        timer.set_callback(lambda *_: False)
        timer.attach(context)
        context.iteration(True)
        timer.destroy()


def set_status(**properties):
    """Sets properties of the accessibility bus's status, as a screen reader does when it starts."""
    for name, value in properties.items():
        bus_call('org.a11y.Bus', '/org/a11y/bus', 'org.freedesktop.DBus.Properties', 'Set',
                 GLib.Variant('(ssv)', ('org.a11y.Status', name, GLib.Variant('b', value))))


def xdotool(*args):
    return subprocess.run(['xdotool', *args], check=True, capture_output=True, text=True).stdout.split()


def game_window(process):
    """The window of the game's `process` once it is mapped; None when the process ended first."""
    def found():
        if process.poll() is not None:
            return 'ended'
        windows = subprocess.run(['xdotool', 'search', '--onlyvisible', '--classname', 'hollowmerle'],
                                 capture_output=True, text=True).stdout.split()
        return windows[-1] if windows else None
    window = wait_until(found, f'the window of process {process.pid}')
    return None if window == 'ended' else window


def window_geometry(window):
    """The window's place and size on the screen, as the X server has them: x, y, width, height."""
    info = subprocess.run(['xwininfo', '-id', window], check=True, capture_output=True, text=True).stdout
    fields = dict(line.strip().split(':', 1) for line in info.splitlines() if ':' in line)
    return tuple(int(fields[name]) for name in ('Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height'))


def walkthrough():
    """The terminal's golden walkthrough: its transcript, and the lines it types."""
    with open(os.path.join(TERMINAL_TESTS, 'walkthrough.transcript'), encoding='utf-8') as f:
        golden = f.read()
    with open(os.path.join(TERMINAL_TESTS, 'walkthrough.keys')) as f:
        return golden, f.read().split('\n')[:-1]


def golden_screen(name):
    """A golden screen: its 25 rows, and the cursor's row and column counted from 0."""
    with open(os.path.join(GOLDEN, name + '.txt'), encoding='utf-8') as f:
        lines = f.read().split('\n')
    row, column = (int(n) - 1 for n in lines[25].split(',')[0:2] for n in [n.split()[-1]])
    return lines[:25], (row, column)


def accessibility_bus():
    """A connection of the test's own to the accessibility bus."""
    address = bus_call('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress')[0]
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def name_on(bus, pid):
    """The unique name of the process's connection to a bus."""
    def call(method, *args):
        return bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', method,
                             GLib.Variant('(s)', args) if args else None, None, Gio.DBusCallFlags.NONE, 5000,
                             None).unpack()[0]
    for name in call('ListNames'):
        if name.startswith(':'):
            try:
                if call('GetConnectionUnixProcessID', name) == pid:
                    return name
            except GLib.Error:
                pass
    return None


def a11y_bus_daemon():
    """The process of the accessibility bus's daemon: the launcher's child."""
    launcher = bus_daemon_call('GetConnectionUnixProcessID', 'org.a11y.Bus')
    with open(f'/proc/{launcher}/task/{launcher}/children') as children:
        return int(children.read().split()[0])


def loaded_bridge_parts(pid):
    with open(f'/proc/{pid}/maps') as maps:
        return sorted({part for line in maps for part in BRIDGE_PARTS if part in line})


def on_the_session_bus(pid):
    """True while the process has a connection to the session bus."""
    for name in bus_daemon_call('ListNames'):
        if name.startswith(':'):
            try:
                if bus_daemon_call('GetConnectionUnixProcessID', name) == pid:
                    return True
            except GLib.Error:
                pass  # gone meanwhile
    return False


def asleep(pid):
    """True while the process sleeps in every thread (it waits for a key)."""
    for task in os.listdir(f'/proc/{pid}/task'):
        with open(f'/proc/{pid}/task/{task}/stat') as stat:
            if stat.read().rsplit(')', 1)[1].split()[0] != 'S':
                return False
    return True


class Game:
    """The game's process, ended at the end of the test however it went."""

    def __init__(self, env=None, args=('--scale=1',), preexec_fn=None):
        # Xvfb now and then turns a new connection away: a game that could not open its window
        # for that is started again.
        for _ in range(3):
            self.stderr = tempfile.TemporaryFile(mode='w+')
            self.process = subprocess.Popen([GAME, *args], env=env, stderr=self.stderr, preexec_fn=preexec_fn)
            self.window = game_window(self.process)
            if self.window is not None:
                return
            self.stderr.seek(0)
            said = self.stderr.read()
            if 'cannot open the window' not in said:
                raise AssertionError(f'the game ended before its window showed: {said}')
        raise AssertionError(f'the game could not open its window: {said}')

    def end(self):
        if self.process.poll() is None:
            self.process.terminate()
        status = self.process.wait(timeout=PATIENCE)
        self.stderr.seek(0)
        return status, self.stderr.read()


class AccessibleWindowTest(unittest.TestCase):
    def setUp(self):
        set_status(IsEnabled=True, ScreenReaderEnabled=False)
        self.inserted = []  # (offset, text) of each text-inserted event of the game's text
        self.focus_events = []
        pyatspi.Registry.registerEventListener(self.on_insert, 'object:text-changed:insert')
        pyatspi.Registry.registerEventListener(self.on_focus, 'object:state-changed:focused')

    def tearDown(self):
        pyatspi.Registry.deregisterEventListener(self.on_insert, 'object:text-changed:insert')
        pyatspi.Registry.deregisterEventListener(self.on_focus, 'object:state-changed:focused')

    def on_insert(self, event):
        if event.source.getRole() == pyatspi.ROLE_TERMINAL:
            self.inserted.append((event.detail1, event.any_data))

    def on_focus(self, event):
        if event.source.getRole() == pyatspi.ROLE_TERMINAL:
            self.focus_events.append(bool(event.detail1))

    def start(self, env=None):
        game = Game(env)
        self.addCleanup(game.end)
        return game

    def application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        apps = [app for app in desktop if app is not None and app.name == 'hollowmerle']
        return apps[0] if apps else None

    def tree(self):
        """The game's application, frame and text, once all three are on the bus."""
        def found():
            app = self.application()
            if app is None or app.childCount != 1 or app[0].childCount != 1:
                return None
            return app, app[0], app[0][0]
        return wait_until(found, 'the game in the accessible tree')

    @staticmethod
    def text_of(text):
        return text.queryText().getText(0, -1)

    def focused(self, obj):
        return obj.getState().contains(pyatspi.STATE_FOCUSED)

    def inserted_since(self, count):
        return ''.join(chunk for _, chunk in self.inserted[count:])

    def test_the_tree_holds_the_application_its_frame_and_the_terminal_text(self):
        self.start()
        app, frame, text = self.tree()
        self.assertEqual(app.getRole(), pyatspi.ROLE_APPLICATION)
        self.assertEqual((app.toolkitName, app.toolkitVersion), ('hollowmerle', VERSION))
        self.assertEqual((frame.getRole(), frame.name), (pyatspi.ROLE_FRAME, 'Hollowmerle Cave'))
        self.assertEqual(text.getRole(), pyatspi.ROLE_TERMINAL)
        self.assertEqual(text.parent, frame)

    def test_the_walkthrough_reads_as_the_golden_transcript_wait_by_wait(self):
        golden, lines = walkthrough()
        game = self.start()
        xdotool('windowfocus', '--sync', game.window)
        _, _, text = self.tree()
        shown = ''

        def after_wait(before, typed_echo):
            # The wait's text comes in after the echo and the line's end, in a text-inserted event.
            least = len(before) + len(typed_echo)
            now = wait_until(lambda: (lambda t: t if len(t) > least else None)(self.text_of(text)),
                             f'the text of the wait after {typed_echo!r}')
            self.assertEqual(now, golden[:len(now)], f'after {typed_echo!r}')
            self.assertEqual(text.queryText().caretOffset, len(now), 'the caret ends the input line')
            return now

        events = 0  # the title's insertion may have come while the tree was looked for
        shown = after_wait('', '')
        wait_until(lambda: self.inserted_since(events) == shown, 'the title in text-inserted events')
        for number, line in enumerate(lines):
            events = len(self.inserted)
            if line:
                xdotool('type', '--delay', '5', line)
                # Each echoed key changes the input line.
                wait_until(lambda: self.text_of(text) == shown + line,
                           lambda: f'the echo of {line!r}; the text ends {self.text_of(text)[-80:]!r}')
            if number == len(lines) - 1:
                self.assertEqual(shown, golden, 'the whole run')
                xdotool('key', 'Return')
                self.assertEqual(game.end(), (0, ''))
                return
            xdotool('key', 'Return')
            echo = line + '\n' if line else ''
            before = shown
            shown = after_wait(shown, echo)
            # Every insertion was at the end, and they add up to the text.
            wait_until(lambda: before + self.inserted_since(events) == shown,
                       f'the text-inserted events after {line!r}: {self.inserted[events:]!r}, text ends {shown[-80:]!r}')
            self.assertTrue(all(offset <= len(shown) for offset, _ in self.inserted[events:]))
        self.fail('the walkthrough ended before its last key')

    def test_backspace_takes_the_last_character_off_the_input_line(self):
        game = self.start()
        xdotool('windowfocus', '--sync', game.window)
        _, _, text = self.tree()
        wait_until(lambda: self.text_of(text), 'the title')
        xdotool('key', 'Return')
        prompt = wait_until(lambda: (lambda t: t if t.endswith('> ') else None)(self.text_of(text)), 'the prompt')
        xdotool('type', 'LOOX')
        wait_until(lambda: self.text_of(text) == prompt + 'LOOX', 'the echo')
        xdotool('key', 'BackSpace')
        wait_until(lambda: self.text_of(text) == prompt + 'LOO', 'the line without its last character')
        self.assertEqual(text.queryText().caretOffset, len(prompt) + 3)

    def test_the_focused_state_follows_the_window_and_alt_enter_keeps_it_all(self):
        game = self.start()
        xdotool('windowfocus', '--sync', game.window)
        app, frame, text = self.tree()
        wait_until(lambda: self.focused(text), 'the text focused with the window')
        self.assertTrue(frame.getState().contains(pyatspi.STATE_ACTIVE))
        title = wait_until(lambda: self.text_of(text), 'the title')

        clock = subprocess.Popen(['xclock'])
        self.addCleanup(clock.kill)
        clock_window = wait_until(lambda: (xdotool('search', '--sync', '--onlyvisible', '--class', 'XClock') or [None])[0],
                                  'the other window')
        xdotool('windowfocus', '--sync', clock_window)
        wait_until(lambda: self.focus_events[-1:] == [False], f'the text unfocused with the window: {self.focus_events}')
        self.assertFalse(self.focused(text))
        self.assertFalse(frame.getState().contains(pyatspi.STATE_ACTIVE))
        xdotool('windowfocus', '--sync', game.window)
        wait_until(lambda: self.focus_events[-1:] == [True], 'the text focused again')
        self.assertTrue(self.focused(text))

        # Alt+Enter: the reader hears the text of the latest wait again; the tree stays as it was.
        events = len(self.inserted)
        xdotool('key', 'alt+Return')
        wait_until(lambda: len(self.inserted) > events, 'the text given again after Alt+Enter')
        wait_until(lambda: self.text_of(text) == title, 'the same text after Alt+Enter')
        self.assertEqual(self.inserted[-1][1], title[self.inserted[-1][0]:])
        self.assertEqual(text.queryText().caretOffset, len(title))
        wait_until(lambda: self.focused(text), 'the text focused after Alt+Enter')
        self.assertEqual(self.tree()[1].name, 'Hollowmerle Cave')
        xdotool('key', 'alt+Return')
        wait_until(lambda: len(self.inserted) > events + 1, 'the text given again after the second Alt+Enter')
        self.assertEqual(self.text_of(text), title)

    def test_each_row_and_the_cursor_stand_in_their_cells_at_1x_2x_and_in_full_screen(self):
        rows, cursor = golden_screen('title')
        for args, full_screen in ((['--scale=1'], False), (['--scale=2'], False), (['--scale=1'], True)):
            with self.subTest(args=args, full_screen=full_screen):
                game = Game(args=args)
                try:
                    self.check_cells(game, rows, cursor, full_screen)
                finally:
                    game.end()

    def at_the_title(self, game, text, full_screen):
        """Focuses the window, waits for the title's text, and switches to full screen if asked: the title's text."""
        xdotool('windowfocus', '--sync', game.window)
        last_line = [row for row in golden_screen('title')[0] if row.strip()][-1].strip()
        shown = wait_until(lambda: (lambda t: t if t.endswith(last_line + '\n') else None)(self.text_of(text)),
                           'the title')
        if full_screen:
            size = window_geometry(game.window)[2:]
            xdotool('key', 'alt+Return')
            wait_until(lambda: window_geometry(game.window)[2:] != size, 'the window in full screen')
        return shown

    def check_cells(self, game, rows, cursor, full_screen):
        app, frame, text = self.tree()
        shown = self.at_the_title(game, text, full_screen)
        x, y, width, height = window_geometry(game.window)
        scale = min(width // 640, height // 400)
        left, top = x + (width - 640 * scale) // 2, y + (height - 400 * scale) // 2
        w, h = CELL[0] * scale, CELL[1] * scale

        def cell(row, column, columns=1):
            return (left + column * w, top + row * h, columns * w, h)

        def extents(e):
            return tuple(e) if isinstance(e, tuple) else (e.x, e.y, e.width, e.height)

        texts = text.queryText()
        screen = pyatspi.DESKTOP_COORDS
        # Each time the window is shown anew its text comes again: the cells are asked once they stand.
        wait_until(lambda: extents(texts.getCharacterExtents(texts.caretOffset, screen)) == cell(*cursor),
                   lambda: f'the caret in the cursor\'s cell {cell(*cursor)}: '
                           f'{extents(texts.getCharacterExtents(texts.caretOffset, screen))}')
        self.assertEqual(extents(frame.queryComponent().getExtents(screen)), (x, y, width, height))
        self.assertEqual(extents(text.queryComponent().getExtents(screen)), (left, top, 640 * scale, 400 * scale))
        shown = self.text_of(text)
        found = 0
        for row, line in enumerate(rows):
            if not line:
                continue
            offset = ('\n' + shown).rindex('\n' + line + '\n')
            self.assertEqual(extents(texts.getCharacterExtents(offset, screen)), cell(row, 0), line)
            self.assertEqual(extents(texts.getRangeExtents(offset, offset + len(line), screen)),
                             cell(row, 0, len(line)), line)
            self.assertEqual(texts.getOffsetAtPoint(left + 2 * w + 1, top + row * h + 1, screen), offset + 2, line)
            found += 1
        self.assertGreater(found, 5)
        # A point on a blank row: the start of the next row that shows text, as a text view answers between lines.
        blank = rows.index('')
        below = next(line for line in rows[blank:] if line)
        self.assertEqual(texts.getOffsetAtPoint(left + 1, top + blank * h + 1, screen),
                         ('\n' + shown).rindex('\n' + below + '\n'))
        # The last row's line, the text's last but its ending.
        last = shown[:-1].rsplit('\n', 1)[1]
        self.assertEqual(extents(texts.getRangeExtents(len(shown) - 1 - len(last), len(shown) - 1, screen)),
                         cell(rows.index(last), 0, len(last)))
        # The whole text at once: the box of every row it shows, computed, not walked character by character.
        first_row = next(row for row, line in enumerate(rows) if line)
        last_row = max(row for row, line in enumerate(rows) if line)
        whole = extents(texts.getRangeExtents(0, 2147483647, screen))
        self.assertEqual(whole[1], top + first_row * h)
        self.assertEqual(whole[1] + whole[3], top + (last_row + 1) * h)
        # In the window's own coordinates the cells stand where the picture does in the window.
        self.assertEqual(extents(texts.getCharacterExtents(texts.caretOffset, pyatspi.WINDOW_COORDS)),
                         (left - x + cursor[1] * w, top - y + cursor[0] * h, w, h))
        self.assertEqual(texts.getOffsetAtPoint(x + 1, top - 1, screen) if top > y else -1, -1, 'above the picture')

    def test_what_scrolled_away_is_off_the_screen_and_the_new_screen_on_it(self):
        rows, cursor = golden_screen('first_turn')
        for full_screen in (False, True):
            with self.subTest(full_screen=full_screen):
                game = Game()
                try:
                    self.check_scrolled_away(game, rows, cursor, full_screen)
                finally:
                    game.end()

    def check_scrolled_away(self, game, rows, cursor, full_screen):
        _, _, text = self.tree()
        title = self.at_the_title(game, text, full_screen)
        xdotool('key', 'Return')
        shown = wait_until(lambda: (lambda t: t if t.count('> ') == 1 and t.endswith('> ') else None)(self.text_of(text)),
                           'the first turn')
        texts = text.queryText()
        x, y, width, height = window_geometry(game.window)
        scale = min(width // 640, height // 400)
        left, top = x + (width - 640 * scale) // 2, y + (height - 400 * scale) // 2
        # The title is above the window, where a reader that looks inside the frame leaves it out.
        _, title_y, _, title_height = texts.getCharacterExtents(title.rstrip('\n').rindex('\n') + 1, pyatspi.DESKTOP_COORDS)
        self.assertLessEqual(title_y + title_height, y, 'the title left the window')
        wait_until(lambda: texts.getCharacterExtents(texts.caretOffset, pyatspi.DESKTOP_COORDS) ==
                   (left + cursor[1] * 8 * scale, top + cursor[0] * 16 * scale, 8 * scale, 16 * scale),
                   lambda: f'the caret in the cursor\'s cell {cursor}: '
                           f'{texts.getCharacterExtents(texts.caretOffset, pyatspi.DESKTOP_COORDS)}')
        self.assertEqual(shown[-len(rows[cursor[0]].rstrip()) - 1:].rstrip(), rows[cursor[0]].rstrip())
    # --- The keys as a screen reader gets them: each press and release asked of it before the game ---

    def listener(self, takes=lambda event: False):
        listener = KeyListener(takes)
        self.addCleanup(listener.close)
        return listener

    def until_text(self, text, condition, what):
        return wait_until(lambda: (lambda t: t if condition(t) else None)(self.text_of(text)),
                          lambda: f'{what}; the text ends {self.text_of(text)[-80:]!r}')

    def until_seen(self, listener, count, expected):
        wait_until(lambda: len(listener.events) >= count + len(expected),
                   lambda: f'the listener told of {expected}, not only {listener.seen(count)}')
        return listener.seen(count)

    def test_a_key_the_reader_consumes_never_reaches_the_game(self):
        """At every key wait, at a prompt and at the end prompt, a key the reader takes (the keypad's
        read-the-line key, Insert+T) moves nothing on and types nothing: the walkthrough still reads
        as the golden transcript, and the game ends only on the key after the end prompt's."""
        golden, lines = walkthrough()
        game = self.start()
        xdotool('windowfocus', '--sync', game.window)
        _, _, text = self.tree()
        listener = self.listener(lambda event: event.id in (KEY_SYMBOLS['KP_Up'], KEY_SYMBOLS['KP_8']))
        reader_keys = {'': ['KP_Up'], 'HELP': ['Insert+t', 'KP_Up']}  # at a key wait; at the first prompt

        def reader_presses(keys):
            count = len(listener.events)
            press_keys(*keys)
            # Each key's press and release, Insert's too, taken.
            presses = sum(len(key.split('+')) for key in keys)
            wait_until(lambda: len(listener.events) >= count + 2 * presses and all(e[3] for e in listener.events[count:]),
                       lambda: f'the reader taking {keys}: {listener.events[count:]}')

        shown = self.until_text(text, lambda t: t, 'the title')
        for number, line in enumerate(lines):
            before = shown
            if line in reader_keys and number < len(lines) - 1:
                reader_presses(reader_keys.pop(line) if line else reader_keys[''])
            if line:
                type_line(line)
                self.until_text(text, lambda t: t == before + line, f'the echo of {line!r}')
            if number == len(lines) - 1:
                self.assertEqual(shown, golden, 'the whole run')
                reader_presses(['KP_Up'])
                # The window acted on the answer before the reader's next call is served.
                self.assertEqual(self.text_of(text), golden)
                self.assertIsNone(game.process.poll(), 'the end prompt ended on a key the reader took')
                press_keys('Return')
                self.assertEqual(game.end(), (0, ''))
                return
            press_keys('Return')
            least = len(before) + len(line) + (1 if line else 0)
            shown = self.until_text(text, lambda t: len(t) > least, f'the text of the wait after {line!r}')
            self.assertEqual(shown, golden[:len(shown)], f'after {line!r}')
        self.fail('the walkthrough ended before its last key')

    def test_the_reader_is_told_of_every_press_and_release_as_a_gtk_window_gives_them(self):
        """Each press and its release, with X's key symbol and GTK's event string: a key that types
        the character it shows, any other key its name; the keypad by Num Lock's state."""
        game = self.start()
        xdotool('windowfocus', '--sync', game.window)
        _, _, text = self.tree()
        listener = self.listener()
        self.until_text(text, lambda t: t, 'the title')
        press_keys('Return')
        prompt = self.until_text(text, lambda t: t.endswith('> '), 'the prompt')
        count = len(listener.events)
        # Num Lock on turns the keypad's Up into its 8.
        press_keys('l', 'KP_Add', 'KP_Subtract', 'KP_Home', 'Num_Lock', 'KP_Up', 'Num_Lock')
        expected = []
        for symbol, string in [('l', 'l'), ('KP_Add', '+'), ('KP_Subtract', '-'), ('KP_Home', 'KP_Home'),
                               ('Num_Lock', 'Num_Lock'), ('KP_8', '8'), ('Num_Lock', 'Num_Lock')]:
            expected += [(True, KEY_SYMBOLS[symbol], string), (False, KEY_SYMBOLS[symbol], string)]
        self.assertEqual(self.until_seen(listener, count, expected), expected)
        self.until_text(text, lambda t: t == prompt + 'l+-8', 'the line typed with the keypad')
        count = len(listener.events)
        press_keys('KP_Enter')
        expected = [(True, KEY_SYMBOLS['KP_Enter'], 'KP_Enter'), (False, KEY_SYMBOLS['KP_Enter'], 'KP_Enter')]
        self.assertEqual(self.until_seen(listener, count, expected), expected)
        self.until_text(text, lambda t: len(t) > len(prompt) + 5 and t.endswith('> '), 'the answer to the line')

    def test_a_reader_that_hangs_loses_no_key(self):
        """A reader stopped with its key listener registered never answers: the window waits for it
        a moment on the first key, then types every key at once until the reader answers again (the
        text reaches the bus once the registry has given up on the reader)."""
        ready = os.path.join(tempfile.mkdtemp(prefix='hm-reader-'), 'ready')
        reader = subprocess.Popen([sys.executable, '-c', HANGING_READER, ready])
        self.addCleanup(reader.wait)
        self.addCleanup(reader.kill)
        wait_until(lambda: os.path.exists(ready), 'the reader listening')
        game = self.start()
        xdotool('windowfocus', '--sync', game.window)
        _, _, text = self.tree()
        self.until_text(text, lambda t: t, 'the title')
        press_keys('Return')
        prompt = self.until_text(text, lambda t: t.endswith('> '), 'the prompt')
        os.kill(reader.pid, signal.SIGSTOP)
        type_line('LOOK')
        # The accessibility registry and the bridge give up on a reader after seconds per key.
        self.until_text(text, lambda t: t == prompt + 'LOOK', 'the line typed while the reader hangs')
        reader.kill()  # the bridge's call to it ends now, and the game's way out with it

    def test_caps_lock_pressed_twice_is_two_presses_and_two_releases(self):
        """SDL 1.2 would take Caps Lock for a switch, reporting its second press as its release and
        neither release: a reader whose modifier it is would miss every other command."""
        game = self.start()
        xdotool('windowfocus', '--sync', game.window)
        _, _, text = self.tree()
        listener = self.listener()
        self.until_text(text, lambda t: t, 'the title')
        count = len(listener.events)
        press_keys('Caps_Lock', 'Caps_Lock')
        expected = [(True, KEY_SYMBOLS['Caps_Lock'], 'Caps_Lock'), (False, KEY_SYMBOLS['Caps_Lock'], 'Caps_Lock')] * 2
        self.assertEqual(self.until_seen(listener, count, expected), expected)

    def test_alt_enter_with_a_half_typed_line_gives_the_latest_turn_and_the_line_as_one(self):
        """One insertion, so that a reader reads it all rather than only its last letter; Alt and
        Enter go up once each after the switch of full screen, as they came down."""
        game = self.start()
        xdotool('windowfocus', '--sync', game.window)
        _, _, text = self.tree()
        listener = self.listener()
        title = self.until_text(text, lambda t: t, 'the title')
        press_keys('Return')
        turn = self.until_text(text, lambda t: t.endswith('> '), 'the first prompt')
        type_line('he')
        self.until_text(text, lambda t: t == turn + 'he', 'the half-typed line')
        wait_until(lambda: self.inserted[-1:] == [(len(turn) + 1, 'e')], 'the echo of the line in text-inserted events')
        events, keys = len(self.inserted), len(listener.events)
        # Held as a hand holds them: their releases come while the window switches its video mode.
        hold_keys('Alt_L', 'Return')
        wait_until(lambda: len(self.inserted) > events, 'the text given again after Alt+Enter')
        self.until_text(text, lambda t: t == turn + 'he', 'the same text after Alt+Enter')
        self.assertEqual(len(self.inserted), events + 1, self.inserted[events:])
        offset, again = self.inserted[-1]
        # The latest turn, all that came after the title's wait, and the line typed after it.
        self.assertEqual((offset, again), (len(title), (turn + 'he')[len(title):]))
        self.assertIn('\n', again.strip(), 'more than the prompt line')
        # Each key goes up once, and the reader is told so before the keys pressed after them.
        press_keys('Shift_L')
        expected = [(True, KEY_SYMBOLS['Alt_L'], 'Alt_L'), (True, KEY_SYMBOLS['Return'], 'Return'),
                    (False, KEY_SYMBOLS['Return'], 'Return'), (False, KEY_SYMBOLS['Alt_L'], 'Alt_L'),
                    (True, KEY_SYMBOLS['Shift_L'], 'Shift_L'), (False, KEY_SYMBOLS['Shift_L'], 'Shift_L')]
        wait_until(lambda: (False, KEY_SYMBOLS['Shift_L'], 'Shift_L') in listener.seen(keys),
                   lambda: f'Shift released: {listener.seen(keys)}')
        self.assertEqual(listener.seen(keys), expected)


# The modifiers a reader's key listener is registered for: every combination of the eight, as Orca registers.
READER_MASKS = list(range(256))

# A screen reader that listens to every key synchronously, as Orca does; it creates the file given once it listens.
HANGING_READER = """
import sys
import pyatspi
pyatspi.Registry.registerKeystrokeListener(lambda event: False, mask=range(256),
                                           kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
                                           synchronous=True, preemptive=True)
open(sys.argv[1], 'w').close()
pyatspi.Registry.start(gil=False)
"""

# X's key symbols of the keys the key tests press, as a reader's listener gets them.
KEY_SYMBOLS = {'l': 0x6c, 't': 0x74, 'e': 0x65, 'h': 0x68, 'KP_Add': 0xffab, 'KP_Subtract': 0xffad,
               'KP_Up': 0xff97, 'KP_8': 0xffb8, 'KP_Home': 0xff95, 'KP_Enter': 0xff8d, 'Return': 0xff0d,
               'Num_Lock': 0xff7f, 'Caps_Lock': 0xffe5, 'Insert': 0xff63, 'Alt_L': 0xffe9, 'Shift_L': 0xffe1}


class KeyListener:
    """A screen reader's key-event listener: it is told of every press and release before the game,
    and consumes those that `takes` picks; it tracks its own modifier (Insert) by the presses and
    releases it sees, and takes every key pressed while it is held, as a reader does."""

    def __init__(self, takes=lambda event: False):
        self.takes = takes
        self.events = []  # (pressed, key symbol, event string, consumed), in the order they came
        self.modifier_held = False
        self.taken = set()  # the keys whose press it took, and so takes their release
        pyatspi.Registry.registerKeystrokeListener(self.on_key, mask=READER_MASKS,
                                                   kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
                                                   synchronous=True, preemptive=True)

    def on_key(self, event):
        pressed = event.type == pyatspi.KEY_PRESSED_EVENT
        if pressed:
            consumed = bool(self.modifier_held or self.takes(event) or event.id == KEY_SYMBOLS['Insert'])
            if consumed:
                self.taken.add(event.hw_code)
        else:
            consumed = event.hw_code in self.taken
            self.taken.discard(event.hw_code)
        if event.id == KEY_SYMBOLS['Insert']:
            self.modifier_held = pressed
        self.events.append((pressed, event.id, event.event_string, consumed))
        return consumed

    def close(self):
        pyatspi.Registry.deregisterKeystrokeListener(self.on_key, mask=READER_MASKS,
                                                     kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT))

    def seen(self, count):
        """The events seen after the first `count`: (pressed, symbol, string)."""
        return [event[:3] for event in self.events[count:]]


def press_keys(*keys):
    """Presses and releases the keys with xdotool while the client answers its key listener meanwhile."""
    presser = subprocess.Popen(['xdotool', 'key', '--delay', '20', *keys], stdout=subprocess.DEVNULL)
    wait_until(lambda: presser.poll() is not None, f'xdotool pressing {keys}')
    if presser.returncode != 0:
        raise AssertionError(f'xdotool failed pressing {keys}')


def hold_keys(*keys, hold=0.04):
    """Presses the keys one after the other, holds them a while, and releases them the other way round."""
    chain = [part for key in keys for part in ('keydown', key)] + ['sleep', str(hold)]
    chain += [part for key in reversed(keys) for part in ('keyup', key)]
    presser = subprocess.Popen(['xdotool', *chain], stdout=subprocess.DEVNULL)
    wait_until(lambda: presser.poll() is not None, f'xdotool holding {keys}')


def type_line(line):
    presser = subprocess.Popen(['xdotool', 'type', '--delay', '5', line], stdout=subprocess.DEVNULL)
    wait_until(lambda: presser.poll() is not None, f'xdotool typing {line!r}')



class OnDemandTest(unittest.TestCase):
    """Nothing of the bridge is loaded until assistive technology is on."""

    def assert_nothing_loaded(self, game):
        wait_until(lambda: asleep(game.process.pid), 'the game asleep at the title')
        self.assertEqual(loaded_bridge_parts(game.process.pid), [])

    def test_without_a_bus_nothing_is_loaded_and_nothing_said(self):
        env = {k: v for k, v in os.environ.items() if k not in ('DBUS_SESSION_BUS_ADDRESS', 'XDG_RUNTIME_DIR')}
        game = Game(env)
        self.assert_nothing_loaded(game)
        self.assertEqual(game.end(), (0, ''))

    def test_with_assistive_technology_off_nothing_is_loaded_until_it_comes_on(self):
        set_status(IsEnabled=False, ScreenReaderEnabled=False)
        game = Game()
        wait_until(lambda: on_the_session_bus(game.process.pid), 'the game watching the session bus')
        self.assert_nothing_loaded(game)
        set_status(ScreenReaderEnabled=True)
        # The loader maps the module and its libraries one after the other: all of them, in the end.
        wait_until(lambda: loaded_bridge_parts(game.process.pid) == sorted(BRIDGE_PARTS),
                   lambda: f'the bridge loaded, with all its parts: {loaded_bridge_parts(game.process.pid)}')
        self.assertEqual(game.end(), (0, ''))

    def test_no_at_bridge_turns_it_off(self):
        set_status(IsEnabled=True)
        game = Game(dict(os.environ, NO_AT_BRIDGE='1'))
        self.assert_nothing_loaded(game)
        self.assertFalse(on_the_session_bus(game.process.pid), 'the game never even asks the bus')
        self.assertEqual(game.end(), (0, ''))


class LostBusTest(unittest.TestCase):
    def test_the_accessibility_bus_going_away_leaves_the_game_playing(self):
        set_status(IsEnabled=True)
        game = Game()
        wait_until(lambda: 'libatk-bridge' in loaded_bridge_parts(game.process.pid), 'the bridge loaded')
        # The launcher of this test's own session bus owns the name; it takes its bus with it.
        launcher = bus_daemon_call('GetConnectionUnixProcessID', 'org.a11y.Bus')
        os.kill(launcher, 15)
        xdotool('windowfocus', '--sync', game.window)
        xdotool('key', 'Return')
        wait_until(lambda: asleep(game.process.pid), 'the game asleep at its first turn')
        self.assertIsNone(game.process.poll())
        status, said = game.end()
        self.assertEqual(status, 0)
        self.assertLessEqual(len(said.splitlines()), 1, said)

    def test_the_game_joins_the_accessibility_bus_again_when_it_comes_back(self):
        set_status(IsEnabled=True)
        game = Game()
        self.addCleanup(game.end)
        wait_until(lambda: self.on_the_desktop(game.process.pid), 'the game on the desktop')
        launcher = bus_daemon_call('GetConnectionUnixProcessID', 'org.a11y.Bus')
        os.kill(launcher, 15)
        wait_until(lambda: 'org.a11y.Bus' not in bus_daemon_call('ListNames'), 'the accessibility bus gone')
        # A reader starts again: the session bus starts the launcher, and the reader turns the status on.
        ensure_accessibility_bus()
        set_status(IsEnabled=True)
        wait_until(lambda: self.on_the_desktop(game.process.pid), 'the game on the new bus\'s desktop')
        self.assertIsNone(game.process.poll())
        status, said = game.end()
        self.assertEqual(status, 0)
        self.assertLessEqual(len(said.splitlines()), 1, said)

    @staticmethod
    def on_the_desktop(pid):
        """True when the registry of the accessibility bus lists the process's application."""
        bus = accessibility_bus()
        try:
            name = name_on(bus, pid)
            children = bus.call_sync('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root',
                                     'org.a11y.atspi.Accessible', 'GetChildren', None, None, Gio.DBusCallFlags.NONE,
                                     5000, None).unpack()[0]
            return name is not None and any(child[0] == name for child in children)
        finally:
            bus.close_sync(None)


class HostileBusTest(unittest.TestCase):
    """Nothing a client of the bus says, and nothing the bus does, crashes the game, freezes it or holds up its end."""

    def setUp(self):
        set_status(IsEnabled=True, ScreenReaderEnabled=False)

    def started(self, env=None):
        game = Game(env)
        self.addCleanup(game.end)
        text = wait_until(lambda: (lambda apps: apps[0][0][0] if apps and apps[0].childCount and apps[0][0].childCount
                                   else None)([a for a in pyatspi.Registry.getDesktop(0) if a and a.name == 'hollowmerle']),
                          'the game in the accessible tree')
        wait_until(lambda: text.queryText().characterCount > 0, 'the title in the text')
        return game, text

    def test_every_text_call_answers_for_any_offset_and_unit(self):
        game, text = self.started()
        count = text.queryText().characterCount
        bus = accessibility_bus()
        name = name_on(bus, game.process.pid)
        self.assertIsNotNone(name)
        path = text.path
        offsets = [-2147483648, -1, 0, 1, count - 1, count, count + 1, 2147483647]
        units = [0, 1, 2, 3, 4, 5, 6, 7, 4294967295]
        calls = []
        for offset in offsets:
            calls += [('GetStringAtOffset', '(iu)', (offset, unit)) for unit in units]
            calls += [(method, '(iu)', (offset, unit)) for unit in units
                      for method in ('GetTextAtOffset', 'GetTextBeforeOffset', 'GetTextAfterOffset')]
            calls += [('GetCharacterAtOffset', '(i)', (offset,)), ('GetAttributes', '(i)', (offset,))]
            calls += [('GetCharacterExtents', '(iu)', (offset, coords)) for coords in (0, 1, 2, 7)]
            calls += [(method, '(iiu)', (offset, end, 0)) for end in offsets for method in ('GetRangeExtents',)]
            calls += [('GetText', '(ii)', (offset, end)) for end in offsets]
            calls += [('GetOffsetAtPoint', '(iiu)', (offset, offset, coords)) for coords in (0, 1, 2, 7)]
        answered = 0
        for method, signature, args in calls:
            started = time.monotonic()
            try:
                # A deadline well under the 47 s that walking 2^31 offsets took, far over any answer's time.
                bus.call_sync(name, path, 'org.a11y.atspi.Text', method, GLib.Variant(signature, args), None,
                              Gio.DBusCallFlags.NONE, 2000, None)
                answered += 1
            except GLib.Error as error:
                self.assertNotIn('Timeout', error.message, f'{method}{args}')
                self.assertIsNone(game.process.poll(), f'{method}{args} ended the game: {error.message}')
            self.assertLess(time.monotonic() - started, 2, f'{method}{args}')
        self.assertEqual(answered, len(calls))
        self.assertIsNone(game.process.poll())
        self.assertEqual(text.queryText().characterCount, count)
        self.assertEqual(game.end(), (0, ''))

    def test_the_bridge_makes_no_socket_of_its_own_even_without_a_runtime_folder(self):
        home = tempfile.mkdtemp(prefix='hm-home-')
        self.addCleanup(shutil.rmtree, home, True)
        env = {k: v for k, v in os.environ.items() if k != 'XDG_RUNTIME_DIR'}
        env['HOME'] = home
        # The client has read the text, and asked the game for a connection of its own on the way.
        game, text = self.started(env)
        made = [os.path.join(folder, f) for folder, _, files in os.walk(home) for f in files]
        self.assertEqual(made, [], 'files under the home folder, where the socket would be')
        with open('/proc/net/unix') as table:
            listening = [line.split()[-1] for line in table if line.split()[3] == '00010000' and 'at-spi2' in line]
        self.assertEqual([p for p in listening if str(game.process.pid) in p or home in p], [])
        self.assertEqual(game.end(), (0, ''))

    def test_the_end_waits_for_no_stopped_bus(self):
        # The bridge starts while the accessibility bus's daemon is stopped: its registration never returns.
        set_status(IsEnabled=False)
        game = Game()
        self.addCleanup(game.end)
        wait_until(lambda: on_the_session_bus(game.process.pid), 'the game watching the session bus')
        daemon = a11y_bus_daemon()
        os.kill(daemon, signal.SIGSTOP)
        self.addCleanup(os.kill, daemon, signal.SIGCONT)
        set_status(IsEnabled=True)
        wait_until(lambda: loaded_bridge_parts(game.process.pid) == sorted(BRIDGE_PARTS), 'the bridge loaded')
        started = time.monotonic()
        game.process.terminate()
        status = game.process.wait(timeout=PATIENCE)
        self.assertLess(time.monotonic() - started, 1)
        self.assertEqual(status, 0)

    def test_the_end_waits_for_no_call_under_way(self):
        game, text = self.started()
        bus = accessibility_bus()
        name = name_on(bus, game.process.pid)
        for _ in range(20):
            bus.call(name, text.path, 'org.a11y.atspi.Text', 'GetRangeExtents',
                     GLib.Variant('(iiu)', (0, 2147483647, 0)), None, Gio.DBusCallFlags.NONE, 60000, None, None)
        started = time.monotonic()
        game.process.terminate()
        status = game.process.wait(timeout=PATIENCE)
        self.assertLess(time.monotonic() - started, 1)
        self.assertEqual(status, 0)

    def test_a_bridge_that_cannot_start_leaves_the_game_playing_and_says_so_once(self):
        for limit, value in ((resource.RLIMIT_NOFILE, 12), (resource.RLIMIT_AS, 40000 * 1024)):
            with self.subTest(limit=limit):
                game = Game(preexec_fn=lambda: resource.setrlimit(limit, (value, value)))
                try:
                    wait_until(lambda: asleep(game.process.pid), 'the game asleep at the title')
                    xdotool('windowfocus', '--sync', game.window)
                    xdotool('key', 'Return')
                    wait_until(lambda: asleep(game.process.pid), 'the game asleep at its first turn')
                    self.assertIsNone(game.process.poll())
                finally:
                    status, said = game.end()
                self.assertEqual(status, 0, said)
                self.assertEqual(len(said.splitlines()), 1, said)
                self.assertIn('screen reader', said)


class LateBusTest(unittest.TestCase):
    def game_before_the_bus(self):
        """The game at its title with assistive technology off and no accessibility bus yet."""
        set_status(IsEnabled=False, ScreenReaderEnabled=False)
        launcher = bus_daemon_call('GetConnectionUnixProcessID', 'org.a11y.Bus')
        os.kill(launcher, signal.SIGTERM)
        wait_until(lambda: 'org.a11y.Bus' not in bus_daemon_call('ListNames'), 'the accessibility bus gone')
        game = Game()
        self.addCleanup(game.end)
        wait_until(lambda: on_the_session_bus(game.process.pid), 'the game watching the session bus')
        wait_until(lambda: asleep(game.process.pid), 'the game asleep at the title')
        return game

    def test_a_bus_that_starts_after_the_game_is_joined_once_the_status_turns_on(self):
        game = self.game_before_the_bus()
        # A reader starts: the session bus starts the launcher on demand, then the reader turns the status on.
        ensure_accessibility_bus()
        self.assertEqual(loaded_bridge_parts(game.process.pid), [])
        set_status(ScreenReaderEnabled=True)
        wait_until(lambda: loaded_bridge_parts(game.process.pid) == sorted(BRIDGE_PARTS),
                   lambda: f'the bridge loaded: {loaded_bridge_parts(game.process.pid)}')
        apps = wait_until(lambda: [a for a in pyatspi.Registry.getDesktop(0) if a and a.name == 'hollowmerle'],
                          'the game on the new bus')
        self.assertEqual(apps[0][0].name, 'Hollowmerle Cave')
        self.assertEqual(game.end(), (0, ''))

    def test_a_bus_that_comes_with_assistive_technology_on_is_joined(self):
        # The launcher of a reader's session bus comes with the status on already: no change of it is ever signalled.
        game = self.game_before_the_bus()
        self.assertEqual(loaded_bridge_parts(game.process.pid), [])
        session = Gio.bus_get_sync(Gio.BusType.SESSION)
        node = Gio.DBusNodeInfo.new_for_xml(
            '<node><interface name="org.a11y.Bus"><method name="GetAddress"><arg type="s" direction="out"/></method>'
            '</interface><interface name="org.a11y.Status"><property name="IsEnabled" type="b" access="read"/>'
            '<property name="ScreenReaderEnabled" type="b" access="read"/></interface></node>')

        def call(connection, sender, path, interface, method, args, invocation):
            invocation.return_value(GLib.Variant('(s)', ('unix:path=/nonexistent/accessibility-bus',)))

        def get(connection, sender, path, interface, name):
            return GLib.Variant('b', True)

        ids = [session.register_object('/org/a11y/bus', info, call, get, None) for info in node.interfaces]
        owned = Gio.bus_own_name_on_connection(session, 'org.a11y.Bus', Gio.BusNameOwnerFlags.NONE, None, None)
        self.addCleanup(lambda: [session.unregister_object(i) for i in ids])
        wait_until(lambda: loaded_bridge_parts(game.process.pid) == sorted(BRIDGE_PARTS),
                   lambda: f'the bridge loaded: {loaded_bridge_parts(game.process.pid)}')
        xdotool('windowfocus', '--sync', game.window)
        xdotool('key', 'Return')
        wait_until(lambda: asleep(game.process.pid), 'the game asleep at its first turn')
        # Its accessibility bus was never there: once a real one comes, the bridge joins it.
        Gio.bus_unown_name(owned)
        wait_until(lambda: 'org.a11y.Bus' not in bus_daemon_call('ListNames'), 'the stand-in gone')
        ensure_accessibility_bus()
        set_status(IsEnabled=True)
        wait_until(lambda: LostBusTest.on_the_desktop(game.process.pid), 'the game on the real bus\'s desktop')
        status, said = game.end()
        self.assertEqual(status, 0)
        self.assertLessEqual(len(said.splitlines()), 1, said)


def inner(tests):
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromName(name, sys.modules[__name__]) for name in tests)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


def outer(tests):
    """Starts a private X server, then this script again on a private session bus."""
    for tool in ('Xvfb', 'xdotool', 'xclock', 'dbus-run-session'):
        if shutil.which(tool) is None:
            print(f'skipped: {tool} is missing', file=sys.stderr)
            return SKIPPED
    if not os.access(LAUNCHER, os.X_OK):
        print('skipped: at-spi-bus-launcher is missing; install at-spi2-core', file=sys.stderr)
        return SKIPPED
    read, write = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    try:
        with os.fdopen(read) as report:
            display = report.readline().strip()
        if not display:
            raise RuntimeError('Xvfb did not start')
        runtime = tempfile.mkdtemp(prefix='hm-access-')
        env = dict(os.environ, DISPLAY=':' + display, XDG_RUNTIME_DIR=runtime, HM_ACCESS_INNER='1',
                   GSETTINGS_BACKEND='memory', NO_AT_BRIDGE='0')
        env.pop('DBUS_SESSION_BUS_ADDRESS', None)
        status = subprocess.run(['dbus-run-session', '--', sys.executable, __file__, GAME, TERMINAL_TESTS, *tests],
                                env=env, stderr=subprocess.STDOUT).returncode
        shutil.rmtree(runtime, ignore_errors=True)
        return status
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == '__main__':
    names = sys.argv[3:] or ['AccessibleWindowTest', 'OnDemandTest', 'LostBusTest', 'HostileBusTest', 'LateBusTest']
    sys.exit(inner(names) if os.environ.get('HM_ACCESS_INNER') else outer(names))
