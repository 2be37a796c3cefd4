#!/usr/bin/python3
"""A client of the accessibility bus that listens as a screen reader does: it turns the status's
ScreenReaderEnabled on, listens to the text, the caret, the focus and every key, and reads the
line at the caret on each insertion. Creates the file given once it listens.

Usage: screen_reader.py READY_FILE
"""
import sys

import gi
gi.require_version('Atspi', '2.0')
from gi.repository import GLib, Gio
import pyatspi

Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(
    'org.a11y.Bus', '/org/a11y/bus', 'org.freedesktop.DBus.Properties', 'Set',
    GLib.Variant('(ssv)', ('org.a11y.Status', 'ScreenReaderEnabled', GLib.Variant('b', True))),
    None, Gio.DBusCallFlags.NONE, 5000, None)


def on_insert(event):
    text = event.source.queryText()
    text.getTextAtOffset(text.caretOffset, pyatspi.TEXT_BOUNDARY_LINE_START)


def on_event(event):
    pass


def on_key(event):
    return False  # never consumes a key


pyatspi.Registry.registerEventListener(on_insert, 'object:text-changed:insert')
for kind in ('object:text-changed:delete', 'object:text-caret-moved', 'object:state-changed:focused',
             'window:activate'):
    pyatspi.Registry.registerEventListener(on_event, kind)
# Every combination of the eight modifiers, as Orca registers (the client library's allModifiers()
# gives 16,385, which the registry then goes through for each key).
pyatspi.Registry.registerKeystrokeListener(on_key, mask=range(256),
                                           kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
                                           synchronous=True, preemptive=True)
open(sys.argv[1], 'w').close()
# Without the idle call that sleeps 10 ms at every turn of the loop to let other threads in, as Orca runs it.
pyatspi.Registry.start(gil=False)
