# Sourced first by the tests that read a screen reader's view: the test runs again inside a
# session bus of its own, whose accessibility bus gets a socket of its own. Without
# XDG_RUNTIME_DIR that socket is ~/.cache/at-spi/bus, the same for every such test, and the
# launcher of a test that ended could remove it under the next one.
if [ -z "${KESTRAN_A11Y_BUS:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/kestran-e2e-a11y-XXXXXX)
  export XDG_RUNTIME_DIR
  KESTRAN_A11Y_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
