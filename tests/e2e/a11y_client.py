#!/usr/bin/python3
"""A screen reader's view of a running program, through AT-SPI (pyatspi).

  a11y_client.py tree PID TITLES        one line per child of the window with one of the
                                        titles TITLES (separated by "|"):
                                        role|name|states (checked, selected, focused, ...)
  a11y_client.py do PID TITLE NAME      does the first action of the child named NAME
  a11y_client.py event PID TITLE NAME KIND
                                        does that action and waits up to 10 s for an event
                                        of KIND (for example object:state-changed:checked)
                                        from the child named NAME
  a11y_client.py value PID TITLE NAME [NEW]
                                        prints the value of the child named NAME, or sets it
  a11y_client.py walk PID TITLES        the keyboard's round: presses Tab once for each
                                        enabled, focusable child on screen and once more, then
                                        Shift+Tab as often; prints the children focused on the
                                        way, one per line, and fails unless Tab met every such
                                        child once before coming round and Shift+Tab went back
                                        the same way
  a11y_client.py tabto PID TITLES NAME  presses Tab until the child named NAME is focused

Each run is a new process, so nothing read is stale.
"""
import sys

import pyatspi

STATES = [
    ("checked", pyatspi.STATE_CHECKED),
    ("selected", pyatspi.STATE_SELECTED),
    ("focused", pyatspi.STATE_FOCUSED),
    ("focusable", pyatspi.STATE_FOCUSABLE),
    ("enabled", pyatspi.STATE_ENABLED),
]


def window(pid, titles):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        try:
            if app.get_process_id() != pid:
                continue
        except Exception:
            continue
        for w in app:
            if w is not None and w.name in titles.split("|"):
                return w
    sys.exit("no window %r of process %d" % (titles, pid))


def describe(child):
    states = child.getState()
    names = [n for n, s in STATES if states.contains(s)]
    return "%s|%s|%s" % (child.getRoleName(), child.name, ",".join(names))


def do_action(w, name):
    for child in w:
        if child is not None and child.name == name:
            action = child.queryAction()
            if action.nActions < 1:
                sys.exit("no action on " + name)
            action.doAction(0)
            return
    sys.exit("no child named " + name)


def expect_event(w, name, kind):
    from gi.repository import GLib

    got = []

    def on_event(event):
        try:
            if event.source is not None and event.source.name == name:
                got.append(event)
                pyatspi.Registry.stop()
        except Exception:
            pass

    def act():
        do_action(w, name)
        return False

    def give_up():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(on_event, kind)
    # The program learns of the listener over the bus before it acts.
    GLib.timeout_add(1000, act)
    GLib.timeout_add_seconds(10, give_up)
    pyatspi.Registry.start()
    if not got:
        sys.exit("no %s event from %s" % (kind, name))


class Focus:
    """Where the focus is among the window's children, read with few calls to the program.

    The children are read once: pressing Tab and Shift+Tab moves the focus among them but adds
    or removes none. A press is waited on by asking the child that held the focus whether it
    still does, and once it has lost it, the children nearest to it first (each call goes to
    the program's user-interface thread, and a window has some hundred children)."""

    def __init__(self, w):
        self.kids = [child for child in w]
        self.at = self.find(0)

    def focused(self, i):
        child = self.kids[i]
        return child is not None and child.getState().contains(pyatspi.STATE_FOCUSED)

    def find(self, near):
        """The index of the focused child nearest to NEAR, or None."""
        n = len(self.kids)
        order = [near % n] if n else []
        for d in range(1, n):
            order += [(near + d) % n, (near - d) % n]
        for i in dict.fromkeys(order):
            if self.focused(i):
                return i
        return None

    def name(self):
        return None if self.at is None else self.kids[self.at].name

    def press(self, key):
        """Presses KEY (xdotool) and waits up to 10 s for the focus to move; the new focus."""
        import subprocess
        import time

        before = self.at
        subprocess.run(["xdotool", "key", key], check=True)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if before is None or not self.focused(before):
                now = self.find(0 if before is None else before)
                if now != before:
                    self.at = now
                    break
            time.sleep(0.005)
        return self.name()


def stops(w):
    """Names of the children the keyboard must reach: enabled, focusable and on screen."""
    wanted = (pyatspi.STATE_FOCUSABLE, pyatspi.STATE_ENABLED, pyatspi.STATE_SHOWING)
    names = []
    for child in w:
        if child is not None:
            states = child.getState()
            if all(states.contains(s) for s in wanted):
                names.append(child.name)
    return names


def walk(w):
    want = stops(w)
    n = len(want)
    if n == 0:
        sys.exit("nothing to focus")
    focus = Focus(w)
    forward = [focus.press("Tab") for _ in range(n + 1)]
    backward = [focus.press("shift+Tab") for _ in range(n)]
    for name in forward:
        print(name)
    problems = []
    missed = sorted(set(want) - set(forward))
    if missed:
        problems.append("Tab never reached: " + ", ".join(missed))
    extra = sorted(set(forward) - set(want), key=str)
    if extra:
        problems.append("Tab stopped where it should not: %s" % extra)
    if len(set(forward[:n])) != n or forward[n] != forward[0]:
        problems.append("Tab did not go round once in %d presses: %s" % (n, forward))
    if backward != list(reversed(forward[:n])):
        problems.append("Shift+Tab did not go back the same way: %s" % backward)
    if problems:
        sys.exit("\n".join(problems))


def tab_to(w, name):
    focus = Focus(w)
    for _ in range(400):
        if focus.name() == name:
            return
        focus.press("Tab")
    sys.exit("Tab never reached " + name)


def main():
    mode, pid, title = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    w = window(pid, title)
    if mode == "tree":
        for child in w:
            if child is not None:
                print(describe(child))
    elif mode == "do":
        do_action(w, sys.argv[4])
    elif mode == "value":
        for child in w:
            if child is not None and child.name == sys.argv[4]:
                value = child.queryValue()
                if len(sys.argv) > 5:
                    value.currentValue = float(sys.argv[5])
                else:
                    print(int(value.currentValue))
                return
        sys.exit("no child named " + sys.argv[4])
    elif mode == "event":
        expect_event(w, sys.argv[4], sys.argv[5])
    elif mode == "walk":
        walk(w)
    elif mode == "tabto":
        tab_to(w, sys.argv[4])


if __name__ == "__main__":
    main()
