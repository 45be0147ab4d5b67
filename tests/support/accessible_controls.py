"""Prints, as one JSON list, the controls that a program shows, read from the accessibility tree as a
screen reader reads it: for each named element on show, its role, accessible name, rectangle on
the screen and the rectangle of the window that holds it.

    python3 accessible_controls.py PID

Run with Debian's own python3, which has the at-spi client (python3-pyatspi), and with the session
bus of the program's desktop (scripts/services/accessibility-bus.sh) in DBUS_SESSION_BUS_ADDRESS.
A separate process for each look: the client library keeps what it has read of a tree and learns of
changes only while its event loop runs, which a test does not run.
"""

import json
import sys

import pyatspi


def on_show(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def rectangle(node):
    """[x, y, width, height] on the screen, or None for an element without a place of its own."""
    try:
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        return None
    return [extents.x, extents.y, extents.width, extents.height]


def controls(node, window, found):
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None or not on_show(child):
            continue
        if child.name and rectangle(child):
            found.append({"role": child.getRoleName(), "name": child.name, "rect": rectangle(child),
                          "window": window})
        controls(child, window, found)
    return found


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is None or application.get_process_id() != pid:
            continue
        for window_index in range(application.childCount):
            window = application.getChildAtIndex(window_index)
            if window is not None and on_show(window) and rectangle(window):
                controls(window, rectangle(window), found)
    json.dump(found, sys.stdout)


if __name__ == "__main__":
    main()
