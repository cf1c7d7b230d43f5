#!/bin/busybox sh
# The guest's first process (inside its initramfs): reaches the host's root over
# virtio-9p, runs the job that scripts/guest.sh wrote there, records its exit
# status beside it and powers the guest off.
/bin/busybox --install -s /bin
mkdir -p /proc /dev
mount -t proc proc /proc
mount -t devtmpfs dev /dev
for m in $(cat /modules/order); do
  insmod "/modules/$m.ko" || echo "guest: cannot load $m"
done

# No network, but the loopback and a host name, which some programs look up.
ip link set lo up
hostname qvx-guest

job=$(sed -n 's/.*qvx\.job=\([^ ]*\).*/\1/p' /proc/cmdline)
root=/host
mkdir -p $root
if mount -t 9p -o trans=virtio,version=9p2000.L hostroot $root; then
  mount -t proc proc $root/proc
  mount -t sysfs sys $root/sys
  mount -t devtmpfs dev $root/dev
  mkdir -p $root/dev/pts $root/dev/shm
  mount -t devpts -o newinstance,ptmxmode=0666 devpts $root/dev/pts
  share=$(sed -n 's/.*qvx\.share=\([^ ]*\).*/\1/p' /proc/cmdline)
  [ -n "$share" ] && mkdir -p /share && mount -o bind "$root$share" /share
  for d in /dev/shm /tmp /run; do mount -t tmpfs -o mode=1777 tmpfs $root$d; done
  # The job's folder, when it lies in one of those, at its own path again.
  [ -n "$share" ] && mkdir -p "$root$share" && mount -o move /share "$root$share"
  chroot $root /bin/sh "$job/job.sh" >> "$root$job/output" 2>&1 < /dev/null
  echo $? > "$root$job/status.new"
  mv "$root$job/status.new" "$root$job/status"
  sync
else
  echo "guest: cannot mount the host's root"
fi
poweroff -f
