"""Exits 0 when someone owns the X selection named by the first argument on the display of the
environment (DISPLAY, XAUTHORITY), 1 when no one does or the display cannot be opened. No
command-line tool of X reads selection owners, so libX11 is asked directly.

Usage: selection-owned.py NAME   (for example _NET_SYSTEM_TRAY_S0 or _NET_WM_CM_S0)
"""

import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit(1)
owner = x11.XGetSelectionOwner(display, x11.XInternAtom(display, sys.argv[1].encode(), 0))
x11.XCloseDisplay(display)
sys.exit(0 if owner else 1)
