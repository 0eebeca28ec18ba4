"""A user at the X server in $DISPLAY, for scripts that drive the program under a virtual X
server: real pointer and key events through the XTEST extension, the mapped top-level windows
with their names and places, and pictures of the screen taken from Xvfb's frame buffer file.

Only libX11 and libXtst are needed (through ctypes); there is no window manager, so keys go to
the window under the pointer.

From a shell: xuser.py click X Y [BUTTON] | move X Y | key KEYSYM [MODIFIER...] |
window NAME (prints "x y w h" of the topmost mapped window of that name, nothing if none)."""
import ctypes
import os
import sys
import time

import xwd2png

_x11 = ctypes.CDLL("libX11.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")


class _WindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
        ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


_IS_VIEWABLE = 2

_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                            ctypes.POINTER(ctypes.c_ulong),
                            ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                            ctypes.POINTER(ctypes.c_uint)]
_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(_WindowAttributes)]
_x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XKeycodeToKeysym.restype = ctypes.c_ulong
_x11.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                    ctypes.c_ulong]

# A window can vanish between listing it and asking for its attributes (a window closing under
# load). Xlib's default handler would end the whole process from C, skipping the callers'
# clean-up of the player and the X server; this one lets the failed call return 0 instead.
_ERROR_HANDLER_TYPE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_x_errors = _ERROR_HANDLER_TYPE(lambda display, event: 0)
_x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER_TYPE]
_x11.XSetErrorHandler(_ignore_x_errors)

# Characters typed with a key of a different name.
_CHAR_KEYSYMS = {" ": "space", "/": "slash", ".": "period", "-": "minus", "_": "underscore",
                 ",": "comma", ":": "colon", "'": "apostrophe"}


class Window:
    def __init__(self, wid, name, x, y, width, height, popup):
        self.id, self.name, self.popup = wid, name, popup
        self.x, self.y, self.width, self.height = x, y, width, height

    def __repr__(self):
        return "%s %dx%d+%d+%d%s" % (self.name or "(no name)", self.width, self.height,
                                     self.x, self.y, " popup" if self.popup else "")


class XUser:
    def __init__(self, framebuffer=None):
        self._display = _x11.XOpenDisplay(None)
        if not self._display:
            raise RuntimeError("cannot open display %s" % os.environ.get("DISPLAY"))
        self._root = _x11.XDefaultRootWindow(self._display)
        self._framebuffer = framebuffer

    # ---- windows

    def windows(self):
        """The mapped top-level windows, bottom to top."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        _x11.XSync(self._display, 0)
        if not _x11.XQueryTree(self._display, self._root, ctypes.byref(root),
                               ctypes.byref(parent), ctypes.byref(children),
                               ctypes.byref(count)):
            return []
        found = []
        for i in range(count.value):
            wid = children[i]
            attributes = _WindowAttributes()
            if not _x11.XGetWindowAttributes(self._display, wid, ctypes.byref(attributes)):
                continue
            if attributes.map_state != _IS_VIEWABLE:
                continue
            name = ctypes.c_char_p()
            text = ""
            if _x11.XFetchName(self._display, wid, ctypes.byref(name)) and name.value:
                text = name.value.decode("utf-8", "replace")
                _x11.XFree(name)
            found.append(Window(wid, text, attributes.x, attributes.y, attributes.width,
                                attributes.height, bool(attributes.override_redirect)))
        if children:
            _x11.XFree(children)
        return found

    def wait_window(self, predicate, what, timeout=15.0):
        """The topmost mapped window that satisfies predicate, waiting for it to appear."""
        return wait_for(lambda: next((w for w in reversed(self.windows()) if predicate(w)), None),
                        what, timeout)

    def wait_gone(self, window, timeout=15.0):
        wait_for(lambda: all(w.id != window.id for w in self.windows()),
                 "%r to close" % window, timeout)

    # ---- pointer and keys

    def move(self, x, y):
        _xtst.XTestFakeMotionEvent(self._display, -1, int(x), int(y), 0)
        _x11.XSync(self._display, 0)

    def button(self, down, button=1):
        _xtst.XTestFakeButtonEvent(self._display, button, 1 if down else 0, 0)
        _x11.XSync(self._display, 0)

    def click(self, x, y, button=1):
        self.move(x, y)
        time.sleep(0.15)
        self.button(True, button)
        time.sleep(0.08)
        self.button(False, button)
        time.sleep(0.1)

    def drag(self, start, end, steps=12):
        """Presses the left button at start, moves in steps to end and releases there."""
        self.move(*start)
        time.sleep(0.15)
        self.button(True)
        time.sleep(0.15)
        for i in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * i / steps,
                      start[1] + (end[1] - start[1]) * i / steps)
            time.sleep(0.06)
        time.sleep(0.3)
        self.button(False)
        time.sleep(0.2)

    def _keycode(self, keysym_name):
        keysym = _x11.XStringToKeysym(keysym_name.encode())
        if not keysym:
            raise ValueError("unknown key %s" % keysym_name)
        code = _x11.XKeysymToKeycode(self._display, keysym)
        if not code:
            raise ValueError("no key gives %s" % keysym_name)
        shifted = _x11.XKeycodeToKeysym(self._display, code, 0) != keysym
        return code, shifted

    def key(self, name, *modifiers):
        """Presses and releases a key (an X keysym name: "Delete", "F2", "z"), holding the
        given modifier keys ("Control_L", "Shift_L") meanwhile."""
        codes = [self._keycode(m)[0] for m in modifiers]
        code, shifted = self._keycode(name)
        if shifted and "Shift_L" not in modifiers:
            codes.append(self._keycode("Shift_L")[0])
        for c in codes:
            _xtst.XTestFakeKeyEvent(self._display, c, 1, 0)
        _xtst.XTestFakeKeyEvent(self._display, code, 1, 0)
        _x11.XSync(self._display, 0)
        time.sleep(0.03)
        _xtst.XTestFakeKeyEvent(self._display, code, 0, 0)
        for c in reversed(codes):
            _xtst.XTestFakeKeyEvent(self._display, c, 0, 0)
        _x11.XSync(self._display, 0)
        time.sleep(0.05)

    def type_text(self, text):
        for ch in text:
            self.key(_CHAR_KEYSYMS.get(ch, ch))

    # ---- pictures

    def _read(self, window):
        if not self._framebuffer:
            raise RuntimeError("no frame buffer file to read")
        box = None if window is None else (window.x, window.y, window.width, window.height)
        return xwd2png.read_xwd(self._framebuffer, box)

    def colour_count(self, window):
        """How many different colours the window shows (a drawn window shows many)."""
        _, _, rows = self._read(window)
        return len({r[i:i + 3] for r in rows for i in range(0, len(r), 3)})

    def screenshot(self, path, window=None):
        """Writes the screen, or one window's part of it, as a PNG file."""
        xwd2png.write_png(path, *self._read(window))

    def close(self):
        _x11.XCloseDisplay(self._display)


def wait_for(probe, what, timeout=15.0, interval=0.05):
    """Calls probe until it returns something true and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("waited %.0f s for %s" % (timeout, what))
        time.sleep(interval)


def main(args):
    user = XUser()
    try:
        if args[0] == "click":
            user.click(int(args[1]), int(args[2]), int(args[3]) if len(args) > 3 else 1)
        elif args[0] == "move":
            user.move(int(args[1]), int(args[2]))
        elif args[0] == "key":
            user.key(args[1], *args[2:])
        elif args[0] == "window":
            found = [w for w in user.windows() if w.name == args[1] and not w.popup]
            if found:
                w = found[-1]
                print(w.x, w.y, w.width, w.height)
        else:
            raise SystemExit(__doc__)
    finally:
        user.close()


if __name__ == "__main__":
    main(sys.argv[1:])
