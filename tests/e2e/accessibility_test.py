#!/usr/bin/python3
# The real program as a screen reader meets it: on a virtual display with a
# session bus and the accessibility bus of its own, read and driven through
# AT-SPI (pyatspi), against nginx on 127.0.0.1.
#
#   tests/e2e/accessibility_test.py PROGRAM SOURCE_FOLDER [TEST...]
#
# Debian's python3-pyatspi is installed for the system's Python, hence the
# interpreter named above. Every wait is for a thing to happen (an event, or
# the tree looked at again every 50 ms), bounded by a limit.

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

PROGRAM = ""
SOURCE = ""

MAIN_WINDOW = "  KORVEL-35 Plexaro"
LIMIT = 30.0  # seconds for any one thing to happen, for a loaded machine and the sanitizer build


def read_line_from(command, **options):
    """Starts `command`, whose standard output's first line says it is ready; the process and that line."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True, **options)
    line = process.stdout.readline().strip()
    process.stdout.close()
    return process, line


class Desktop:
    """Xvfb, a session bus (which starts the accessibility bus when asked) and a
    folder of their own; what runs on them ends with them."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = self.folder.name
        os.chmod(self.path, 0o700)
        self.processes = []
        display_read, display_write = os.pipe()
        self.processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(display_write), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=[display_write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(display_write)
        with os.fdopen(display_read) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.environment = dict(os.environ, DISPLAY=":" + number, XDG_RUNTIME_DIR=self.path)
        # The services the bus starts (the accessibility bus, its registry)
        # are in the bus's process group and end with it.
        bus, address = read_line_from(
            ["dbus-daemon", "--session", "--nofork", "--print-address", "--address=unix:path=" + self.path + "/bus"],
            env=self.environment, start_new_session=True, stderr=subprocess.DEVNULL)
        self.processes.append(bus)
        if not address:
            raise RuntimeError("the session bus did not start")
        self.environment["DBUS_SESSION_BUS_ADDRESS"] = address

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                if process.args[0] == "dbus-daemon":
                    os.killpg(process.pid, signal.SIGTERM)
                else:
                    process.terminate()
            process.wait()
        self.folder.cleanup()


def serve(root):
    """nginx on 127.0.0.1 serving `root`; the process and its base address."""
    server, ready = read_line_from([os.path.join(SOURCE, "tools", "nginx-serve"), root])
    if not ready.startswith("port "):
        raise RuntimeError("nginx did not start")
    return server, "http://127.0.0.1:%s/Downloads/" % ready.split()[1]


def program_file(size):
    """A Windows program's bytes: "MZ", then bytes that differ from block to block."""
    return b"MZ" + bytes((i * 7 + i // 1024 * 13) & 0xFF for i in range(2, size))


class ScreenReader(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        # pyatspi finds the accessibility bus through the session bus when
        # it is first used, so the environment comes first.
        os.environ.update(self.desktop.environment)
        global pyatspi, GLib
        # pyatspi calls parts of libatspi that have newer names.
        warnings.filterwarnings("ignore", category=DeprecationWarning, module=r"pyatspi\.")
        warnings.filterwarnings("ignore", category=ImportWarning)
        import pyatspi
        from gi.repository import GLib
        self.context = GLib.MainContext.default()

        self.root = os.path.join(self.desktop.path, "root")
        os.makedirs(os.path.join(self.root, "Downloads"))
        self.prefix = os.path.join(self.desktop.path, "prefix")
        os.makedirs(os.path.join(self.prefix, "drive_c", "Programmer", "KORVEL"))
        os.makedirs(os.path.join(self.prefix, "dosdevices"))
        os.symlink("../drive_c", os.path.join(self.prefix, "dosdevices", "c:"))
        with open(os.path.join(self.prefix, "user.reg"), "w") as hive:
            hive.write('WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n'
                       '#arch=win64\n\n[Software\\\\KORVEL\\\\Program] 1700000000\n#time=1da1747c66d0000\n'
                       '"Navn"="C:\\\\Programmer\\\\KORVEL\\\\Korvel35.exe"\n')
        self.installed = os.path.join(self.prefix, "drive_c", "Programmer", "KORVEL", "Plexaro35.exe")
        with open(self.installed, "wb") as old:
            old.write(b"the old copy")
        self.work = os.path.join(self.desktop.path, "work")
        os.makedirs(self.work)

        # What a screen reader listens to, heard from before the program
        # starts (the program asks which events are wanted when it starts).
        self.inserted = []  # (object, text)
        self.focused = []
        events = ("object:text-changed:insert", "object:state-changed:focused")
        pyatspi.Registry.registerEventListener(self.heard, *events)
        self.addCleanup(pyatspi.Registry.deregisterEventListener, self.heard, *events)

        server, self.base_address = serve(self.root)
        self.addCleanup(server.wait)
        self.addCleanup(server.terminate)

    def heard(self, event):
        # A text is taken from its event: by the time it is heard the run
        # may have gone on to the next one. Nothing is asked of the program
        # here, which may be busy copying.
        if event.type == "object:text-changed:insert":
            self.inserted.append((event.source, event.any_data))
        elif event.type.startswith("object:state-changed:focused") and event.detail1 == 1:
            self.focused.append(event.source)

    def texts_of(self, control):
        return [text for source, text in self.inserted if source == control]

    def wait_for_focus(self, control):
        self.wait_for("the focus on %s" % control.name, lambda: self.focused and self.focused[-1] == control)

    def wait_for(self, what, condition):
        """What `condition` returns once it is true, letting events in meanwhile."""
        deadline = time.monotonic() + LIMIT
        while True:
            while self.context.pending():
                self.context.iteration(False)
            found = condition()
            if found:
                return found
            self.assertLess(time.monotonic(), deadline, "waited %.0f s for %s" % (LIMIT, what))
            # The next event, or a look again in a moment: a window shows
            # without an event that is listened to.
            wake = GLib.timeout_source_new(50)
            wake.set_callback(lambda *unused: False)
            wake.attach(self.context)
            self.context.iteration(True)
            wake.destroy()

    def start_program(self):
        environment = dict(self.desktop.environment, WINEPREFIX=self.prefix, KORVEL_BASE_ADDRESS=self.base_address,
                           QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        program = subprocess.Popen([PROGRAM], cwd=self.work, env=environment)

        def stop():
            if program.poll() is None:
                program.kill()
            program.wait()
        self.addCleanup(stop)
        return program

    def serve_file(self, content):
        with open(os.path.join(self.root, "Downloads", "Plexaro35.exe"), "wb") as served:
            served.write(content)

    def application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.clearCache()
        return next((application for application in desktop
                     if application is not None and application.name == os.path.basename(PROGRAM)), None)

    def window(self, role, name):
        """The program's top-level window of `role` named `name`, once it shows."""
        def shown():
            application = self.application()
            if application is None:
                return None
            application.clearCache()
            return next((window for window in application
                         if window is not None and window.getRole() == role and window.name == name
                         and window.getState().contains(pyatspi.STATE_SHOWING)), None)
        return self.wait_for("the window %r" % name, shown)

    @staticmethod
    def find(within, role, name=None):
        found = pyatspi.findDescendant(
            within, lambda control: control.getRole() == role and (name is None or control.name == name))
        if found is None:
            raise AssertionError("no %s named %r" % (role, name))
        return found

    @staticmethod
    def press(control):
        """Presses `control` through its action, as a screen reader does."""
        action = control.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press"))

    def key(self, window_name, key):
        """Types `key` into the window named `window_name`, as the user does."""
        environment = self.desktop.environment
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % window_name],
                                env=environment, check=True, capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", key], env=environment, check=True)

    def wait_for_exit(self, program):
        self.wait_for("the program's end", lambda: program.poll() is not None)
        return program.returncode

    def test_the_whole_run_through_the_accessibility_interface(self):
        served = program_file(256 * 1024 + 7)
        self.serve_file(served)
        program = self.start_program()

        frame = self.window(pyatspi.ROLE_FRAME, MAIN_WINDOW)
        start = self.find(frame, pyatspi.ROLE_PUSH_BUTTON, "Start")
        afbryd = self.find(frame, pyatspi.ROLE_PUSH_BUTTON, "Afbryd")
        status = self.find(frame, pyatspi.ROLE_STATUS_BAR)
        bar = self.find(frame, pyatspi.ROLE_PROGRESS_BAR, "Fremdrift")
        self.find(frame, pyatspi.ROLE_LABEL, "Plexaro35 downloades fra www.korvel.dk")
        self.assertEqual(status.name, "")
        self.assertEqual(bar.queryValue().currentValue, 0)

        self.press(start)
        alert = self.window(pyatspi.ROLE_ALERT, "Information")
        self.find(alert, pyatspi.ROLE_LABEL, "Download er fuldført")
        self.find(alert, pyatspi.ROLE_IMAGE, "Information")
        ok = self.find(alert, pyatspi.ROLE_PUSH_BUTTON, "OK")
        # Every status text reached the screen reader as it came, and the
        # bar ended full.
        self.wait_for("the last status text", lambda: " 3. Download er fuldført" in self.texts_of(status))
        self.assertEqual(self.texts_of(status),
                         [" 1. Download af Plexaro35", " 2. Opdatering af Plexaro", " 3. Download er fuldført"])
        self.assertEqual(status.name, " 3. Download er fuldført")
        value = bar.queryValue()
        self.assertEqual((value.currentValue, value.maximumValue), (len(served), len(served)))

        self.press(ok)
        self.wait_for_focus(afbryd)
        self.press(afbryd)
        self.assertEqual(self.wait_for_exit(program), 0)
        with open(self.installed, "rb") as installed:
            self.assertEqual(installed.read(), served)
        self.assertFalse(os.path.exists(os.path.join(self.work, "Plexaro35.exe")))

    def test_a_failed_download_is_heard_and_the_keyboard_alone_updates(self):
        program = self.start_program()  # nothing served yet: 404
        frame = self.window(pyatspi.ROLE_FRAME, MAIN_WINDOW)
        start = self.find(frame, pyatspi.ROLE_PUSH_BUTTON, "Start")
        afbryd = self.find(frame, pyatspi.ROLE_PUSH_BUTTON, "Afbryd")
        status = self.find(frame, pyatspi.ROLE_STATUS_BAR)
        # Start has the focus; Space presses it.
        self.key(MAIN_WINDOW, "space")
        self.wait_for("the failure", lambda: "Downloadforbindelsen er afbrudt" in self.texts_of(status))
        self.assertEqual(self.texts_of(status), [" 1. Download af Plexaro35", "Downloadforbindelsen er afbrudt"])
        self.wait_for_focus(afbryd)

        # Back to Start, and again once the file is there.
        served = program_file(64 * 1024)
        self.serve_file(served)
        self.key(MAIN_WINDOW, "shift+Tab")
        self.wait_for_focus(start)
        self.key(MAIN_WINDOW, "space")
        alert = self.window(pyatspi.ROLE_ALERT, "Information")
        self.find(alert, pyatspi.ROLE_LABEL, "Download er fuldført")
        self.key("Information", "Return")
        self.wait_for_focus(afbryd)
        self.key(MAIN_WINDOW, "Return")
        self.assertEqual(self.wait_for_exit(program), 0)
        with open(self.installed, "rb") as installed:
            self.assertEqual(installed.read(), served)


def stopped(signal_number, frame):
    raise RuntimeError("stopped by signal %d" % signal_number)


if __name__ == "__main__":
    PROGRAM, SOURCE = sys.argv[1], sys.argv[2]
    # A test stopped from outside still ends what it started.
    signal.signal(signal.SIGTERM, stopped)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
