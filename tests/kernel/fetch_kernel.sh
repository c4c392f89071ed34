#!/usr/bin/env bash
# tests/kernel/fetch_kernel.sh KERNEL-DIR: Debian's current kernel (the package
# linux-image-amd64 depends on) fetched with apt-get download and unpacked into KERNEL-DIR/root,
# never installed into the host. Does nothing when that version is already there; keeps the
# cached kernel (and uses it) when a newer one cannot be fetched.
# Exit status 3 when the package cannot be fetched and no kernel is cached.
set -euo pipefail
export PATH=$PATH:/usr/sbin:/sbin  # depmod
kdir=$1
mkdir -p "$kdir"
kdir=$(cd "$kdir" && pwd)
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '/Depends: linux-image-[0-9]/ { print $2; exit }'
}
cached=$(cat "$kdir/version" 2>/dev/null || true)
have_cache() { [ -n "$cached" ] && [ -f "$kdir/root/boot/vmlinuz-$cached" ]; }
# Offline, or apt's lists moved on while the mirror cannot be reached: the cached kernel serves.
use_cache() {
  if have_cache; then
    echo "fetch: $1; using the cached kernel $cached" >&2
    exit 0
  fi
}
package=$(kernel_package)
# A fresh machine may have no package lists yet.
if [ -z "$package" ] && [ "$(id -u)" -eq 0 ]; then
  timeout 300 apt-get update -qq >&2 || true
  package=$(kernel_package)
fi
if [ -z "$package" ]; then
  use_cache "apt knows no linux-image-amd64"
  echo "fetch: apt knows no linux-image-amd64" >&2
  exit 3
fi
kver=${package#linux-image-}
if [ "$cached" = "$kver" ] && have_cache; then
  exit 0
fi
# The new kernel is downloaded and unpacked beside the cache, which is replaced only once all of
# it is there: a failed or cut download leaves the cache as it was.
rm -rf "$kdir"/.download-*  # left by a run that was killed
download=$(mktemp -d "$kdir/.download-XXXXXX")
trap 'rm -rf "$download"' EXIT
sandbox=()
# As root apt downloads as _apt, which may not write to root's private temp folder.
[ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)
if ! (cd "$download" && timeout 600 apt-get download -q "${sandbox[@]}" "$package" >&2); then
  use_cache "apt-get download $package failed"
  echo "fetch: apt-get download $package failed" >&2
  exit 3
fi
dpkg-deb -x "$download"/"$package"_*.deb "$download/root"
depmod -b "$download/root" "$kver"
rm -rf "$kdir/root.old"
[ -d "$kdir/root" ] && mv "$kdir/root" "$kdir/root.old"
mv "$download/root" "$kdir/root"
echo "$kver" >"$kdir/version.new"
mv "$kdir/version.new" "$kdir/version"
rm -rf "$kdir/root.old" "$kdir"/*.deb
