#!/usr/bin/env bash
# tests/kernel/fetch_kernel.sh KERNEL-DIR: Debian's current kernel (the package
# linux-image-amd64 depends on) fetched with apt-get download and unpacked into KERNEL-DIR/root,
# never installed into the host. Does nothing when that version is already there.
# Exit status 3 when the package cannot be fetched.
set -euo pipefail
export PATH=$PATH:/usr/sbin:/sbin  # depmod
kdir=$1
mkdir -p "$kdir"
kdir=$(cd "$kdir" && pwd)
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '/Depends: linux-image-[0-9]/ { print $2; exit }'
}
package=$(kernel_package)
# A fresh machine may have no package lists yet.
if [ -z "$package" ] && [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq >&2 || true
  package=$(kernel_package)
fi
[ -n "$package" ] || { echo "fetch: apt knows no linux-image-amd64" >&2; exit 3; }
kver=${package#linux-image-}
if [ "$(cat "$kdir/version" 2>/dev/null)" = "$kver" ] && [ -f "$kdir/root/boot/vmlinuz-$kver" ]; then
  exit 0
fi
rm -rf "$kdir/root" "$kdir/version" "$kdir"/*.deb
download=$(mktemp -d "${TMPDIR:-/tmp}/kestran-kernel-XXXXXX")
trap 'rm -rf "$download"' EXIT
sandbox=()
# As root apt downloads as _apt, which may not write to root's private temp folder.
[ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)
(cd "$download" && apt-get download -q "${sandbox[@]}" "$package" >&2) || {
  echo "fetch: apt-get download $package failed" >&2
  exit 3
}
dpkg-deb -x "$download"/"$package"_*.deb "$kdir/root"
depmod -b "$kdir/root" "$kver"
echo "$kver" >"$kdir/version"
