"""A desktop session for the scripts that try the player as the desktop meets it: a private
home and store filled with spoken-like tones through the command-line tool, a virtual X server
(Xvfb) and the player started on it. The caller provides the session bus (dbus-run-session)
when it wants one.

    with DesktopSession(build, ["First", "Second"]) as session:
        window = session.start_player()
        session.user.click(...)
"""
import json
import math
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import wave

from xuser import XUser, wait_for

TITLE = "Tavelle Pocketdeck"


def write_tone(path, seconds, pitch):
    """A warbling tone with syllable-like swells, 8 kHz mono."""
    block = bytearray()
    for i in range(8000 * 2):
        t = i / 8000
        f = pitch + 30 * math.sin(2 * math.pi * 0.7 * t)
        v = 0.45 * math.sin(2 * math.pi * f * t) * abs(math.sin(2 * math.pi * 2.3 * t))
        block += struct.pack("<h", int(v * 32767))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes((bytes(block) * (seconds // 2 + 1))[:8000 * 2 * seconds])


class DesktopSession:
    def __init__(self, build, titles, seconds=None, env=None):
        self.build = os.path.abspath(build)
        self.cli_path = os.path.join(self.build, "pocketdeck-cli")
        self.player_path = os.path.join(self.build, "pocketdeck")
        self.titles = titles
        self.seconds = seconds or [30 + 10 * k for k in range(len(titles))]
        self.extra_env = env or {}
        self.processes = []
        self.player = None
        self.user = None

    def __enter__(self):
        for tool in (self.cli_path, self.player_path):
            if not os.access(tool, os.X_OK):
                raise SystemExit("missing %s: build first" % tool)
        self.tmp = tempfile.mkdtemp(prefix="pd-desktop-")
        try:
            self._prepare()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def cli(self, *args):
        return subprocess.run([self.cli_path, "--store", self.store, *args],
                              capture_output=True, text=True)

    def listed_titles(self):
        result = self.cli("list", "--json")
        return [t["title1"] for t in json.loads(result.stdout)] if result.returncode == 0 else None

    def _prepare(self):
        home = os.path.join(self.tmp, "home")
        self.store = os.path.join(self.tmp, "store") + "/"
        for d in (home, os.path.join(self.tmp, "run"), self.store, os.path.join(self.tmp, "fb")):
            os.makedirs(d, mode=0o700, exist_ok=True)
        # Sound goes nowhere: the player paces itself by the clock.
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\n")
        os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                          XDG_DATA_HOME=os.path.join(home, ".local/share"),
                          XDG_RUNTIME_DIR=os.path.join(self.tmp, "run"),
                          POCKETDECK_STORE=self.store, LANG="C.UTF-8")
        for name in ("LC_ALL", "LC_MESSAGES", "QT_QPA_PLATFORM"):
            os.environ.pop(name, None)
        os.environ.update(self.extra_env)

        tones = []
        for k, seconds in enumerate(self.seconds):
            tones.append(os.path.join(self.tmp, "voice%d.wav" % k))
            write_tone(tones[-1], seconds, 180 + 40 * k)
        package = os.path.join(self.tmp, "tracks.QKX")
        titles = [a for t in self.titles for a in ("--title", t)]
        subprocess.run([self.cli_path, "pack", "--codec", "g726", "--mode", "SP", *titles,
                        "--date", "2026-12-09 08:15:00", "-o", package, *tones],
                       check=True, stdout=subprocess.DEVNULL)
        if self.cli("--yes", "import", package).returncode != 0:
            raise SystemExit("the tracks could not be imported into the store")
        wait_for(lambda: self.listed_titles() == self.titles, "the store to list the tracks")

        framebuffer = os.path.join(self.tmp, "fb", "Xvfb_screen0")
        display = ":%d" % (100 + os.getpid() % 400)
        self.processes.append(subprocess.Popen(
            ["Xvfb", display, "-screen", "0", "800x600x24", "-fbdir",
             os.path.join(self.tmp, "fb"), "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.environ["DISPLAY"] = display
        wait_for(lambda: os.path.exists(framebuffer), "the X server", 10)
        self.user = wait_for(lambda: _connect(framebuffer), "a connection to the X server", 10)

    def start_player(self, env=None):
        """Starts the player and returns its main window once it is mapped."""
        self.player = subprocess.Popen([self.player_path], env=env)
        self.processes.append(self.player)
        window = self.user.wait_window(lambda w: w.name == TITLE and not w.popup, "the player")
        time.sleep(0.5)
        return window

    def close_player(self, window):
        """Closes the player with Escape and waits for it to end; returns its exit code."""
        self.user.move(window.x + 40, window.y + 230)
        time.sleep(0.2)
        self.user.key("Escape")
        try:
            return self.player.wait(10)
        except subprocess.TimeoutExpired:
            raise SystemExit("FAILED: Escape did not close the player")


def _connect(framebuffer):
    try:
        return XUser(framebuffer)
    except RuntimeError:
        return None
