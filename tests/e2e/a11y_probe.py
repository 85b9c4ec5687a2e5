#!/usr/bin/python3
"""Reads Tapdeck's windows as a screen reader does, through the desktop's
accessibility bus (AT-SPI), for tests that judge the program from outside.

  a11y_probe.py where ROLE NAME   prints the screen centre "X Y" of the first
                                  control of Tapdeck's windows with that role
                                  and name (fails when there is none)
  a11y_probe.py text ROLE NAME    prints the text that control holds (a text
                                  field's contents)
  a11y_probe.py names ROLE        prints the name of every control of Tapdeck's
                                  windows with that role, one a line
  a11y_probe.py focus SECONDS     prints "ROLE<TAB>NAME" for each control that
                                  takes the focus within SECONDS (menu items
                                  included), after a line "ready"

Runs with Debian's python3 (python3-gi, gir1.2-atspi-2.0).
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def children(node):
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for i in range(count):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def find(node, role, name, depth=0):
    try:
        if node.get_role_name() == role and node.get_name() == name:
            return node
    except GLib.Error:
        return None
    if depth > 8:
        return None
    for child in children(node):
        found = find(child, role, name, depth + 1)
        if found is not None:
            return found
    return None


def control(role, name):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app.get_name() != "Tapdeck":
            continue
        found = find(app, role, name)
        if found is not None:
            return found
    print(f"no {role} named {name!r}", file=sys.stderr)
    return None


def where(role, name):
    found = control(role, name)
    if found is None:
        return 1
    box = found.get_extents(Atspi.CoordType.SCREEN)
    print(box.x + box.width // 2, box.y + box.height // 2)
    return 0


def text(role, name):
    found = control(role, name)
    if found is None:
        return 1
    try:
        print(Atspi.Text.get_text(found, 0, Atspi.Text.get_character_count(found)))
    except GLib.Error as error:
        print(f"{role} {name!r} holds no text: {error}", file=sys.stderr)
        return 1
    return 0


def names_of(node, role, found, depth=0):
    try:
        if node.get_role_name() == role:
            found.append(node.get_name())
    except GLib.Error:
        return
    if depth > 8:
        return
    for child in children(node):
        names_of(child, role, found, depth + 1)


def names(role):
    found = []
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app.get_name() == "Tapdeck":
            names_of(app, role, found)
    for name in found:
        print(name)
    return 0


def focus(seconds):
    def on_event(event):
        if event.detail1 != 1:
            return
        try:
            print(f"{event.source.get_role_name()}\t{event.source.get_name()}", flush=True)
        except GLib.Error:
            pass

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:state-changed:focused")
    print("ready", flush=True)

    def stop():
        Atspi.event_quit()
        return False

    GLib.timeout_add(int(seconds * 1000), stop)
    Atspi.event_main()
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "where":
        return where(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "text":
        return text(argv[2], argv[3])
    if len(argv) == 3 and argv[1] == "names":
        return names(argv[2])
    if len(argv) == 3 and argv[1] == "focus":
        return focus(float(argv[2]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
