#!/usr/bin/env bash
# Boots Debian's kernel under QEMU (TCG) with the host's root as its root and runs one script
# in it, as root.
#
#   tests/kernel/vm.sh KERNEL-DIR RESULTS-DIR SCRIPT [ARGS...]
#
# KERNEL-DIR holds the kernel (see fetch_kernel.sh). The host's / is mounted read-only over
# virtio-9p with a tmpfs overlay on top (so the guest may write anywhere, in memory: work in
# fresh folders, since changing a big host folder copies it up), fresh tmpfs on /tmp and /run,
# and RESULTS-DIR writable at /kvm-results. SCRIPT runs with bash; its output goes to
# RESULTS-DIR/guest.log and its exit status to RESULTS-DIR/status. The console (kernel
# messages, the init's own lines) goes to RESULTS-DIR/console.log.
# Exit status: the script's, or 124 when the VM did not finish within KESTRAN_VM_TIMEOUT
# seconds (default 900), or 125 when it ended without a status.
set -euo pipefail
kdir=$(cd "$1" && pwd)
results=$(mkdir -p "$2" && cd "$2" && pwd)
script=$3
shift 3
timeout=${KESTRAN_VM_TIMEOUT:-900}

kver=$(cat "$kdir/version")
root="$kdir/root"
rm -f "$results/status"

# The initramfs: static busybox, the modules for virtio-9p, overlayfs and uhid in the order
# modules.dep gives, and an init that mounts the new root and runs the script.
initrd=$(mktemp -d "${TMPDIR:-/tmp}/kestran-initrd-XXXXXX")
trap 'rm -rf "$initrd"' EXIT
mkdir -p "$initrd"/{bin,dev,proc,sys,modules,host,ovl,newroot}
cp /bin/busybox "$initrd/bin/busybox"
python3 - "$root/lib/modules/$kver" "$initrd/modules" <<'PY'
import os, shutil, sys
base, out = sys.argv[1], sys.argv[2]
deps = {}
for line in open(os.path.join(base, "modules.dep")):
    mod, _, rest = line.partition(":")
    deps[mod] = rest.split()
def key(path):
    return os.path.basename(path).split(".ko")[0].replace("-", "_")
by_name = {key(m): m for m in deps}
wanted = ["virtio_pci", "9pnet_virtio", "9p", "overlay", "hid_generic", "uhid"]
order = []
def visit(mod):
    # modules.dep lists a module's dependencies with the deepest last.
    for dep in reversed(deps[mod]):
        visit(dep)
    if mod not in order:
        order.append(mod)
for name in wanted:
    if name not in by_name:
        sys.exit("no module " + name)
    visit(by_name[name])
with open(os.path.join(out, "order"), "w") as f:
    for mod in order:
        shutil.copy(os.path.join(base, mod), out)
        f.write(os.path.basename(mod) + "\n")
PY
cat > "$initrd/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for m in $(cat /modules/order); do
  insmod "/modules/$m" || echo "kvm-init: insmod $m failed"
done
nine="trans=virtio,version=9p2000.L,msize=262144"
mount -t 9p -o "$nine,ro,cache=loose" hostroot /host || echo "kvm-init: no host root"
mount -t tmpfs -o size=512m tmpfs /ovl
mkdir -p /ovl/upper /ovl/work
mount -t overlay overlay -o lowerdir=/host,upperdir=/ovl/upper,workdir=/ovl/work /newroot \
  || echo "kvm-init: no overlay"
mkdir -p /newroot/kvm-results
mount -t 9p -o "$nine" results /newroot/kvm-results || echo "kvm-init: no results share"
mount -t proc proc /newroot/proc
mount -t sysfs sysfs /newroot/sys
mount -t devtmpfs devtmpfs /newroot/dev
ln -sf /proc/self/fd /newroot/dev/fd  # bash's <(...) needs it; devtmpfs has none
ln -sf /proc/self/fd/0 /newroot/dev/stdin
ln -sf /proc/self/fd/1 /newroot/dev/stdout
ln -sf /proc/self/fd/2 /newroot/dev/stderr
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
mount -t tmpfs -o mode=1777 tmpfs /newroot/dev/shm
mount -t tmpfs -o mode=1777 tmpfs /newroot/tmp
mount -t tmpfs -o mode=755 tmpfs /newroot/run
echo "kvm-init: running the script"
chroot /newroot /bin/bash /kvm-results/run.sh >/newroot/kvm-results/guest.log 2>&1
echo $? >/newroot/kvm-results/status
dmesg >/newroot/kvm-results/dmesg.log
sync
umount /newroot/kvm-results
poweroff -f
INIT
chmod 755 "$initrd/init"
# The script (copied: the guest's /tmp is its own) with its arguments, quoted, and the
# environment the guest should see. Arguments naming host files must lie outside /tmp and /run
# (or in the results share, seen by the guest as /kvm-results).
cp "$script" "$results/script.sh"
{
  echo "export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
  echo "export HOME=/root LANG=C.UTF-8"
  printf 'exec bash /kvm-results/script.sh'
  printf ' %q' "$@"
  echo
} >"$results/run.sh"
(cd "$initrd" && find . | busybox cpio -o -H newc 2>/dev/null) >"$initrd.cpio"
trap 'rm -rf "$initrd" "$initrd.cpio"' EXIT

status=0
timeout --kill-after=10 "$timeout" qemu-system-x86_64 \
  -accel tcg -cpu max -m 1024 -smp 1 -nodefaults -display none -serial stdio -no-reboot \
  -kernel "$root/boot/vmlinuz-$kver" -initrd "$initrd.cpio" \
  -append "console=ttyS0 panic=-1 quiet loglevel=4" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$results,mount_tag=results,security_model=none,multidevs=remap" \
  </dev/null >"$results/console.log" 2>&1 || status=$?
if [ $status -eq 124 ] || [ $status -eq 137 ]; then
  echo "vm: no end within $timeout s" >&2
  exit 124
fi
[ -f "$results/status" ] || { echo "vm: the script left no status (qemu: $status)" >&2; exit 125; }
exit "$(cat "$results/status")"
