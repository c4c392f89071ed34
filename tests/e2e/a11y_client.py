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


if __name__ == "__main__":
    main()
