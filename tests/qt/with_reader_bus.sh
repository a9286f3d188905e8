#!/bin/sh
# Runs a test on a virtual display with a session bus of its own, on which the desktop's
# accessibility bus says a screen reader is switched on: only then does Qt report to readers.
exec xvfb-run -a dbus-run-session -- sh -c '
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null || exit 1
  exec "$@"' sh "$@"
