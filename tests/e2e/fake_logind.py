#!/usr/bin/python3
"""A logind stand-in on the bus DBUS_SYSTEM_BUS_ADDRESS names: one session, "c1", whose Active
property the test sets with org.kestran.Test.SetActive (PropertiesChanged as logind sends it)."""
import os

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SESSION = "/org/freedesktop/login1/session/c1"
SESSION_IFACE = "org.freedesktop.login1.Session"
MANAGER_IFACE = "org.freedesktop.login1.Manager"
PROPS_IFACE = "org.freedesktop.DBus.Properties"


class Manager(dbus.service.Object):
    @dbus.service.method(MANAGER_IFACE, in_signature="s", out_signature="o")
    def GetSession(self, session_id):
        if session_id != "c1":
            raise dbus.exceptions.DBusException(
                "no session " + session_id, name="org.freedesktop.login1.NoSuchSession")
        return dbus.ObjectPath(SESSION)

    @dbus.service.method(MANAGER_IFACE, in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        raise dbus.exceptions.DBusException(
            "PID %d does not belong to any known session" % pid,
            name="org.freedesktop.login1.NoSessionForPID")


class Session(dbus.service.Object):
    active = True

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SESSION_IFACE and name == "Active":
            return dbus.Boolean(self.active)
        raise dbus.exceptions.DBusException(
            "no property " + name, name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.signal(PROPS_IFACE, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method("org.kestran.Test", in_signature="b", out_signature="")
    def SetActive(self, active):
        self.active = bool(active)
        self.PropertiesChanged(SESSION_IFACE, {"Active": dbus.Boolean(self.active)},
                               dbus.Array([], signature="s"))


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
Manager(bus, "/org/freedesktop/login1")
Session(bus, SESSION)
name = dbus.service.BusName("org.freedesktop.login1", bus)
GLib.MainLoop().run()
