#!/usr/bin/env python3
"""The player ended by SIGTERM (a logout) or SIGHUP while it records: the recording becomes a
track, the settings are written and the mixer's mute is given back as it was at start. Killed
while it records (SIGKILL), its next start stores what was recorded.

Runs under scripts/with-pulse-for-record (the sound server whose null sink is the mixer and
whose monitor is the microphone) with a virtual X server of its own; drives the player with
real key and pointer events (scripts/xuser.py). Exit 0 when every check held.

Usage: with-pulse-for-record signal-close.py BUILD_DIR SOURCE_DIR"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
from xuser import XUser, wait_for  # noqa: E402

CLI = os.path.join(BUILD, "pocketdeck-cli")
PLAYER = os.path.join(BUILD, "pocketdeck")
TITLE = "Tavelle Pocketdeck"
MENU_SPOT_ON_PLAYER = (60, 222)  # a bare part of the player's face


def fail(text):
    print("FAILED:", text, flush=True)
    raise SystemExit(1)


def sink_muted():
    out = subprocess.run(["pactl", "get-sink-mute", "out"], capture_output=True, text=True).stdout
    return "yes" in out


def tracks_of(store):
    listed = subprocess.run([CLI, "--store", store, "list", "--json"], capture_output=True,
                            text=True).stdout
    return json.loads(listed) if listed.strip() else []


def try_connect(framebuffer):
    try:
        return XUser(framebuffer)
    except RuntimeError:
        return None


def start_player(env, processes):
    player = subprocess.Popen([PLAYER], env=env)
    processes.append(player)
    window = processes.user.wait_window(lambda w: w.name == TITLE and not w.popup, "the player")
    return player, window


def where_now(user, window):
    """The window as it stands now. Found while the player was still starting, it may have
    moved since, or it may have been another window of the same name that has closed since
    (the progress window of the welcome tracks a first start imports): then the topmost
    window of that name."""
    windows = user.windows()
    same = next((w for w in windows if w.id == window.id), None)
    if same:
        return same
    return next((w for w in reversed(windows) if w.name == window.name and not w.popup), window)


def start_recording(user, main_window):
    known = {w.id for w in user.windows()}
    # A busy machine may let the first click reach the window before it takes input, or the
    # window found at the start may be gone since: each try clicks where the player is now.
    for attempt in range(4):
        now = where_now(user, main_window)
        user.click(now.x + MENU_SPOT_ON_PLAYER[0], now.y + MENU_SPOT_ON_PLAYER[1], 3)
        try:
            user.wait_window(lambda w: w.id not in known, "the player's menu", 5 if attempt < 3 else 15)
            break
        except TimeoutError:
            if attempt == 3:
                raise TimeoutError("no menu after right-clicks at %d,%d; windows: %r" % (
                    now.x + MENU_SPOT_ON_PLAYER[0], now.y + MENU_SPOT_ON_PLAYER[1],
                    user.windows()))
    time.sleep(0.3)
    known = {w.id for w in user.windows()}
    user.key("d")  # "Recor&d a message..."
    dialog = user.wait_window(lambda w: w.id not in known and not w.popup, "the record window")
    time.sleep(0.4)
    dialog = where_now(user, dialog)
    user.move(dialog.x + dialog.width // 2, dialog.y + dialog.height // 2)
    user.key("Return")  # the record key is the window's default key
    time.sleep(4.5)  # the sound server takes a second or two to deliver


def end_player(player, how):
    player.send_signal(how)
    try:
        status = player.wait(20)
    except subprocess.TimeoutExpired:
        fail("the player did not end on %s" % how.name)
    if status != 0:
        fail("the player ended with %d on %s" % (status, how.name))


def new_store(tmp, number):
    store = os.path.join(tmp, "store%d" % number) + "/"
    config = os.path.join(tmp, "config%d" % number)
    os.makedirs(store)
    os.makedirs(os.path.join(config, "Velmarico"))
    settings = os.path.join(config, "Velmarico", "pocketdeck.conf")
    with open(settings, "w") as f:
        f.write("[Profile]\nMaster Mute=1\n")
    env = dict(os.environ, XDG_CONFIG_HOME=config, POCKETDECK_STORE=store, LANG="C.UTF-8")
    for name in ("LC_ALL", "LC_MESSAGES", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return store, settings, env


def expect_recording(store, before, what):
    tracks = tracks_of(store)
    if len(tracks) != len(before) + 1:
        fail("%s: the store holds %d tracks, %d before the recording" %
             (what, len(tracks), len(before)))
    recorded = tracks[-1]["durationMs"]
    if not 1000 <= recorded <= 8000:
        fail("%s: the recording lasts %d ms" % (what, recorded))
    check = subprocess.run([CLI, "--store", store, "check"], capture_output=True, text=True)
    if check.returncode != 0:
        fail("%s: the store is not consistent: %s" % (what, check.stdout))
    return recorded


def run(tmp, processes, number, how):
    store, settings, env = new_store(tmp, number)
    subprocess.run(["pactl", "set-sink-mute", "out", "0"], check=True)
    player, main_window = start_player(env, processes)
    wait_for(sink_muted, "the mute setting applied at start", 10)
    time.sleep(0.5)
    before = tracks_of(store)  # the welcome tracks of a first start
    start_recording(processes.user, main_window)
    end_player(player, how)

    recorded = expect_recording(store, before, how.name)
    if sink_muted():
        fail("%s: the mixer stayed muted" % how.name)
    with open(settings) as f:
        written = f.read()
    for key in ("Master%20Volume=", "Master%20Mute=1", "[Listening]", "Speed="):
        if key not in written:
            fail("%s: the settings lack %r:\n%s" % (how.name, key, written))
    print("%s: recording of %d ms kept, settings saved, mute restored" % (how.name, recorded),
          flush=True)


def run_killed(tmp, processes, number):
    """SIGKILL while recording: the next start stores what was recorded."""
    store, _, env = new_store(tmp, number)
    player, main_window = start_player(env, processes)
    time.sleep(0.5)
    before = tracks_of(store)
    start_recording(processes.user, main_window)
    player.kill()
    player.wait()
    if len(tracks_of(store)) != len(before):
        fail("SIGKILL: the recording was stored although the player was killed")
    player, _ = start_player(env, processes)
    time.sleep(0.5)
    end_player(player, signal.SIGTERM)
    recorded = expect_recording(store, before, "SIGKILL")
    print("SIGKILL: recording of %d ms stored by the next start" % recorded, flush=True)


class Processes(list):
    user = None


def main():
    for tool in (CLI, PLAYER):
        if not os.access(tool, os.X_OK):
            fail("missing %s: build first" % tool)
    tmp = tempfile.mkdtemp(prefix="pd-signal-")
    processes = Processes()
    try:
        fb = os.path.join(tmp, "fb")
        os.makedirs(fb)
        framebuffer = os.path.join(fb, "Xvfb_screen0")
        display = ":%d" % (500 + os.getpid() % 400)
        processes.append(subprocess.Popen(
            ["Xvfb", display, "-screen", "0", "800x600x24", "-fbdir", fb, "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.environ["DISPLAY"] = display
        wait_for(lambda: os.path.exists(framebuffer), "the X server", 10)
        processes.user = wait_for(lambda: try_connect(framebuffer), "a connection to the X server", 10)
        for number, how in enumerate((signal.SIGTERM, signal.SIGHUP)):
            run(tmp, processes, number, how)
        run_killed(tmp, processes, 2)
    finally:
        for p in reversed(processes):
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(tmp, ignore_errors=True)
    print("every check held", flush=True)


if __name__ == "__main__":
    main()
