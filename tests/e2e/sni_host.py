#!/usr/bin/python3
"""A StatusNotifierItem watcher and host on the session bus, and a client of the items' menus.

  sni_host.py serve ITEMS_FILE   the watcher and one host; each registered item's bus name is
                                 appended to ITEMS_FILE as one line
  sni_host.py menu ITEM          prints the labels of the item's menu, one a line, after asking
                                 the menu to get ready as a host does before showing it; a
                                 submenu's entries follow it indented by two blanks, and a
                                 checkable entry ends in " [x]" (checked) or " [ ]"
  sni_host.py click ITEM LABEL   sends "clicked" to the menu entry with that label; a
                                 submenu's entry is named SUBMENU/LABEL
  sni_host.py activate ITEM      a left click on the icon
  sni_host.py tip ITEM           prints the icon's tip (the title of its ToolTip)

ITEM is a bus name as registered, optionally followed by its object path.
"""
import os
import sys
import time

import dbus
import dbus.service

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"

INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
   <arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus, items_file):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []
        self.items_file = items_file

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Items register either their bus name or their object path.
        name = service if not service.startswith("/") else sender + service
        self.items.append(name)
        with open(self.items_file, "a") as f:
            f.write(name + "\n")
        self.StatusNotifierItemRegistered(name)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        self.StatusNotifierHostRegistered()

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(WATCHER)
    def StatusNotifierHostRegistered(self):
        pass


def serve(items_file):
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, items_file)
    # The host's name first, so the watcher is never seen without a host.
    host_name = dbus.service.BusName("org.kde.StatusNotifierHost-%d" % os.getpid(), bus)
    watcher_name = dbus.service.BusName(WATCHER, bus)
    watcher.StatusNotifierHostRegistered()
    print("ready", flush=True)
    GLib.MainLoop().run()
    del host_name, watcher_name


def item_proxy(bus, item):
    name, _, path = item.partition("/")
    return bus.get_object(name, "/" + path if path else "/StatusNotifierItem")


def menu_proxy(bus, item):
    proxy = item_proxy(bus, item)
    path = proxy.Get(ITEM_IFACE, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    return bus.get_object(item.partition("/")[0], path)


def entries(menu, parent=0, prefix=""):
    """(id, path, check) of each visible entry below `parent`, submenus' entries after their
    submenu; path is "LABEL" or "SUBMENU/LABEL", check None, True or False."""
    menu.AboutToShow(parent, dbus_interface=MENU_IFACE)
    _, layout = menu.GetLayout(parent, 1, [], dbus_interface=MENU_IFACE)
    found = []
    for child in layout[2]:
        ident, props, _ = child
        if props.get("type", "standard") == "separator" or not props.get("visible", True):
            continue
        path = prefix + str(props.get("label", "")).replace("_", "")
        check = None
        if props.get("toggle-type", "") == "checkmark":
            check = int(props.get("toggle-state", 0)) == 1
        found.append((int(ident), path, check))
        if props.get("children-display", "") == "submenu":
            found.extend(entries(menu, int(ident), path + "/"))
    return found


def main():
    mode = sys.argv[1]
    if mode == "serve":
        serve(sys.argv[2])
        return
    bus = dbus.SessionBus()
    item = sys.argv[2]
    if mode == "menu":
        for _, path, check in entries(menu_proxy(bus, item)):
            line = "  " * path.count("/") + path.rpartition("/")[2]
            if check is not None:
                line += " [x]" if check else " [ ]"
            print(line)
    elif mode == "click":
        menu = menu_proxy(bus, item)
        for ident, label, _ in entries(menu):
            if label == sys.argv[3]:
                menu.Event(ident, "clicked", dbus.Int32(0, variant_level=1),
                           dbus.UInt32(int(time.time())), dbus_interface=MENU_IFACE)
                return
        sys.exit("no menu entry " + sys.argv[3])
    elif mode == "activate":
        item_proxy(bus, item).Activate(0, 0, dbus_interface=ITEM_IFACE)
    elif mode == "tip":
        tip = item_proxy(bus, item).Get(ITEM_IFACE, "ToolTip", dbus_interface=dbus.PROPERTIES_IFACE)
        print(str(tip[2]))


if __name__ == "__main__":
    main()
