#!/usr/bin/python3
"""A screen reader's view of a running program, through AT-SPI (pyatspi).

  a11y_client.py tree PID TITLES        one line per child of the window with one of the
                                        titles TITLES (separated by "|"):
                                        role|name|states (checked, selected, focused, ...)
  a11y_client.py do PID TITLE NAME      does the first action of the child named NAME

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


def main():
    mode, pid, title = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    w = window(pid, title)
    if mode == "tree":
        for child in w:
            if child is not None:
                print(describe(child))
    elif mode == "do":
        for child in w:
            if child is not None and child.name == sys.argv[4]:
                action = child.queryAction()
                if action.nActions < 1:
                    sys.exit("no action on " + sys.argv[4])
                action.doAction(0)
                return
        sys.exit("no child named " + sys.argv[4])


if __name__ == "__main__":
    main()
