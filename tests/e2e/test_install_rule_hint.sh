#!/usr/bin/env bash
# An install to a prefix whose rules folder udev never reads (~/.local and the like) prints the
# one root command that puts the rule where udev looks; a package build (DESTDIR) prints nothing.
source "$(dirname "$0")/lib.sh"
build=$(cd "$DIST/.." && pwd)
prefix=$(mktemp -d /tmp/kestran-e2e-prefix-XXXXXX)
out=$(cmake --install "$build" --prefix "$prefix" 2>&1) || fail "install failed: $(tail -n 8 <<<"$out")"
[ -f "$prefix/lib/udev/rules.d/70-kestran-k510.rules" ] || fail "the rule was not installed"
expected="sudo sh -c 'install -m 644 \"$prefix/lib/udev/rules.d/70-kestran-k510.rules\" /etc/udev/rules.d/ && udevadm control --reload && udevadm trigger --subsystem-match=hidraw'"
grep -qF "$expected" <<<"$out" || fail "no root command in: $out"
grep -qF "udev does not read $prefix/lib/udev/rules.d" <<<"$out" || fail "no reason in: $out"

staged=$(mktemp -d /tmp/kestran-e2e-stage-XXXXXX)
out=$(DESTDIR=$staged cmake --install "$build" --prefix /usr 2>&1) || fail "staged install failed"
grep -q "udev does not read" <<<"$out" && fail "a package build got the hint: $out"
[ -f "$staged/usr/lib/udev/rules.d/70-kestran-k510.rules" ] || fail "staged rule missing"
echo "ok: the install names the root step for $prefix and stays quiet for packages"
