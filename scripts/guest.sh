#!/usr/bin/env bash
# guest.sh CMD [ARG...]
#
# Runs CMD as root in the current folder inside an emulated x86-64 PC (QEMU, software
# emulation), for machines whose kernel refuses 32-bit programs: the guest runs Debian's
# own kernel, which does run them, so Wine and the 32-bit tests run there natively.
# The guest's root filesystem is this machine's own / shared over virtio-9p, so every
# installed package and the build tree are already there; /tmp, /run and /dev/shm are
# the guest's own (wineserver's socket cannot live on 9p), except the current folder's
# top folder in them, which is shared too. An Xvfb screen runs in the
# guest with DISPLAY set. The command's output is printed as it runs, and its exit
# status is this script's. A guest that cannot start or does not finish within
# QVX_GUEST_TIMEOUT seconds (default 4500) fails with the last lines of its console.
#
# The environment inside is a plain root one (PATH, HOME, LANG, DISPLAY); pass anything
# else with env: scripts/guest.sh env FOO=1 make test.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 CMD [ARG...]" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
"$here/setup.sh" guest >/dev/null

# Debian's kernel, unpacked (not installed) once into a cache outside the work tree.
cache=${QVX_GUEST_CACHE:-/var/cache/qvx-guest}
version=$(apt-cache depends linux-image-amd64 | sed -n 's/^ *Depends: linux-image-\([0-9].*-amd64\)$/\1/p' | head -n1)
[ -n "$version" ] || { echo "guest: no kernel package found for linux-image-amd64" >&2; exit 1; }
kernel=$cache/$version-$(cat "$here/guest-init.sh" /bin/busybox | md5sum | cut -c1-8)
if [ ! -e "$kernel/initrd" ]; then
  rm -rf "$kernel" && mkdir -p "$kernel/deb" "$kernel/initramfs/bin" "$kernel/initramfs/modules"
  (cd "$kernel/deb" && apt-get download -q "linux-image-$version" >/dev/null 2>&1 && dpkg -x ./*.deb unpacked)
  cp "$kernel/deb/unpacked/boot/vmlinuz-$version" "$kernel/vmlinuz"
  # The modules that reach the shared root, in the order they depend on each other.
  modules="virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci netfs fscache 9pnet 9pnet_virtio 9p"
  for m in $modules; do
    ko=$(find "$kernel/deb/unpacked/lib/modules/$version" -name "$m.ko" | head -n1)
    [ -n "$ko" ] || { echo "guest: module $m missing from the kernel package" >&2; exit 1; }
    cp "$ko" "$kernel/initramfs/modules/"
  done
  echo "$modules" > "$kernel/initramfs/modules/order"
  cp /bin/busybox "$kernel/initramfs/bin/busybox"
  cp "$here/guest-init.sh" "$kernel/initramfs/init"
  chmod +x "$kernel/initramfs/init"
  (cd "$kernel/initramfs" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1 > "$kernel/initrd.new")
  mv "$kernel/initrd.new" "$kernel/initrd"
  rm -rf "$kernel/deb"
fi

# A current folder under one of the guest's own folders (a clone in /tmp) is shared
# into the guest by its top folder there, at the same path.
share=
case "$PWD" in
  /tmp/?* | /run/?*) share=$(printf '%s\n' "$PWD" | cut -d/ -f1-3) ;;
  /dev/shm/?*) share=$(printf '%s\n' "$PWD" | cut -d/ -f1-4) ;;
esac
case "$share" in *[[:space:]]*) echo "guest: cannot share a folder whose name has spaces: $share" >&2; exit 2 ;; esac

# The job: a folder on the shared filesystem holding the script, its output and status.
mkdir -p /var/tmp
job=$(mktemp -d /var/tmp/qvx-guest.XXXXXX)
trap 'rm -rf "$job"' EXIT
{
  echo 'export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8'
  echo 'Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &'
  echo 'for i in $(seq 100); do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.1; done'
  echo 'export DISPLAY=:7'
  printf 'cd %q || exit 125\n' "$PWD"
  printf '%q ' "$@"; echo
} > "$job/job.sh"
: > "$job/output"

tail -n +1 -f "$job/output" &
tailer=$!
status=0
timeout --kill-after=10 "${QVX_GUEST_TIMEOUT:-4500}" \
  qemu-system-x86_64 -machine q35 -cpu max,smap=off -accel tcg,thread=multi \
    -smp "$(nproc)" -m "${QVX_GUEST_MEMORY:-6144}" -nodefaults -no-user-config \
    -display none -serial "file:$job/console" -no-reboot \
    -kernel "$kernel/vmlinuz" -initrd "$kernel/initrd" \
    -append "console=ttyS0 quiet panic=-1 qvx.job=$job${share:+ qvx.share=$share}" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=passthrough,multidevs=remap \
  || status=$?
sleep 0.5
kill "$tailer" 2>/dev/null || true
wait "$tailer" 2>/dev/null || true

if [ -s "$job/status" ]; then
  exit "$(cat "$job/status")"
fi
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "guest: did not finish within ${QVX_GUEST_TIMEOUT:-4500} s; its console ended:" >&2
else
  echo "guest: ended without the command's exit status (qemu exit $status); its console ended:" >&2
fi
tail -n 30 "$job/console" >&2 2>/dev/null || echo "(no console output)" >&2
exit 1
