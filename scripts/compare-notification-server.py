#!/usr/bin/python3
"""A notification server for measurements: owns org.freedesktop.Notifications on the session
bus, answers every Notify with a new id and appends one line per notification to LOG:

    WALL_CLOCK_SECONDS<TAB>APP_NAME<TAB>SUMMARY

The time is taken when the call arrives (seconds since 1970, wall clock). Nothing is shown.

    compare-notification-server.py LOG
"""
import sys
import time

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""


def main():
    log = open(sys.argv[1], "a", buffering=1)
    next_id = [0]

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            arrived = time.time()
            app_name, replaces, _icon, summary = parameters.unpack()[:4]
            log.write(f"{arrived:.3f}\t{app_name}\t{summary}\n")
            next_id[0] += 1
            invocation.return_value(GLib.Variant("(u)", (replaces or next_id[0],)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("compare", "tarnwick", "1", "1.2")))
        else:
            invocation.return_value(None)

    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)

    def on_bus(connection, _name):
        connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                     on_bus, lambda *_: print("ready", flush=True), lambda *_: sys.exit("name taken"))
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
