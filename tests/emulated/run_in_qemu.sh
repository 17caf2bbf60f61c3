#!/usr/bin/env bash
# Boots a Debian kernel under qemu with two emulated ISA parallel ports (0x378
# irq 7 and 0x278 irq 3, nothing at 0x3BC), runs the guest test program there
# and passes or fails on its closing line "N passed, N failed".
#   run_in_qemu.sh GUEST_PROGRAM PORT_LIBRARY WORK_DIR [PROGRAM...]
# Each further PROGRAM is put into the guest's /bin beside the guest program;
# GUEST_FILES, when set, names a directory whose tree is copied into the
# guest's root as it is (data files the programs need).
# Exit status 77 (skipped) when qemu, busybox or the kernel cannot be had.
set -euo pipefail

guest_program=$1
port_library=$2
work_dir=$3
guest_tools=("${@:4}")
readonly skipped=77

skip() {
  echo "SKIPPED: $*"
  exit "$skipped"
}

for tool in qemu-system-x86_64 busybox cpio gzip dpkg-deb ldd; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/deps/test.txt lists the packages)"
done

mkdir -p "$work_dir"
kernel_dir=$work_dir/kernel
# lp is loaded by the guest program itself, beside the others, and unloaded.
module_names=(parport parport_pc ppdev lp)

# The kernel of the current linux-image-amd64, unpacked once and kept.
fetch_kernel() {
  local package download_dir=$work_dir/download
  local sandbox=()
  [[ $(id -u) -eq 0 ]] && sandbox=(-o APT::Sandbox::User=root)
  resolve() { apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }'; }
  download() {
    rm -rf "$download_dir" && mkdir -p "$download_dir" &&
      (cd "$download_dir" && apt-get download -q "${sandbox[@]}" "$1" >/dev/null 2>&1)
  }
  package=$(resolve || true)
  # Stale or missing package lists: update them once and try again.
  if [[ -z $package ]] || ! download "$package"; then
    apt-get update -q >/dev/null 2>&1 || true
    package=$(resolve || true)
    [[ -n $package ]] || skip "cannot resolve linux-image-amd64 with apt-cache"
    download "$package" || skip "apt-get download $package failed"
  fi

  rm -rf "$kernel_dir.new"
  mkdir -p "$kernel_dir.new"
  local deb
  deb=$(ls "$download_dir"/*.deb)
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$kernel_dir.new" --wildcards --no-anchored \
    'boot/vmlinuz-*' 'parport.ko*' 'parport_pc.ko*' 'ppdev.ko*' 'lp.ko*'
  mv "$kernel_dir.new"/boot/vmlinuz-* "$kernel_dir.new/vmlinuz"
  local name file
  for name in "${module_names[@]}"; do
    file=$(find "$kernel_dir.new/lib" -name "$name.ko*" | head -n 1)
    [[ -n $file ]] || skip "$package has no $name module"
    # busybox insmod takes plain modules only.
    case $file in
      *.ko.xz) xz -dc "$file" >"$kernel_dir.new/$name.ko" ;;
      *.ko.zst) zstd -qdc "$file" >"$kernel_dir.new/$name.ko" ;;
      *.ko.gz) gzip -dc "$file" >"$kernel_dir.new/$name.ko" ;;
      *) cp "$file" "$kernel_dir.new/$name.ko" ;;
    esac
  done
  rm -rf "$kernel_dir.new/lib" "$kernel_dir.new/boot" "$download_dir"
  echo "$package" >"$kernel_dir.new/package"
  rm -rf "$kernel_dir"
  mv "$kernel_dir.new" "$kernel_dir"
}

have_kernel() {
  local name
  [[ -f $kernel_dir/package ]] || return 1
  for name in "${module_names[@]}"; do [[ -f $kernel_dir/$name.ko ]] || return 1; done
}
have_kernel || fetch_kernel
echo "kernel: $(cat "$kernel_dir/package")"

# The initramfs: busybox, the three modules, the guest program and every
# shared library it and the port library need, at the paths ldd resolves.
root=$work_dir/root
rm -rf "$root"
mkdir -p "$root"/{bin,lib,lib/modules,proc,sys,dev,tmp}
cp "$(command -v busybox)" "$root/bin/busybox"
cp "$guest_program" "$root/bin/hw_guest_test"
cp "$port_library" "$root/lib/libportio.so.1"
for name in "${module_names[@]}"; do
  cp "$kernel_dir/$name.ko" "$root/lib/modules/"
done
copy_libraries() {
  local library
  for library in $(for file in "$@"; do ldd "$file" 2>/dev/null || true; done |
    awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' | sort -u); do
    case $library in
      */ld-linux*) mkdir -p "$root$(dirname "$library")" && cp -L "$library" "$root$library" ;;
      *) cp -L "$library" "$root/lib/" ;;
    esac
  done
}
for tool in "${guest_tools[@]}"; do
  cp "$tool" "$root/bin/"
done
[[ -z ${GUEST_FILES:-} ]] || cp -a "$GUEST_FILES"/. "$root"/
copy_libraries "$root/bin/hw_guest_test" "$root/lib/libportio.so.1" "$root/bin/busybox" \
  "${guest_tools[@]}"
cat >"$root/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for module in parport parport_pc ppdev; do
  insmod /lib/modules/$module.ko || echo "insmod $module failed"
done
# What udev would do: the ports belong to group lp (7).
chgrp 7 /dev/parport*
chmod 0660 /dev/parport*
echo "guest: $(ls /dev/parport* | tr '\n' ' ')"
/bin/hw_guest_test
echo "guest program exit status $?"
poweroff -f
INIT
chmod 0755 "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work_dir/initramfs.gz"

console=$work_dir/console.log
rm -f "$console"
# Both ports on edge-triggered lines. qemu's ACPI tables make irq 5 (with 9,
# 10 and 11) level-triggered, and the emulated port holds its line high from
# a control write until the status register is read, which the kernel's
# handler never does: on irq 5 a claimed port is an endless run of
# interrupts that stalls the guest. irq 3 (the second serial port's, unused
# here) is edge-triggered, as ISA lines are: one interrupt per rise.
status=0
timeout 240 qemu-system-x86_64 -accel tcg -m 256 -smp 1 -nographic -no-reboot -monitor none -nic none \
  -serial "file:$console" -parallel none \
  -chardev null,id=lpt_a -device isa-parallel,chardev=lpt_a,iobase=0x378,irq=7 \
  -chardev null,id=lpt_b -device isa-parallel,chardev=lpt_b,iobase=0x278,irq=3 \
  -kernel "$kernel_dir/vmlinuz" -initrd "$work_dir/initramfs.gz" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1" </dev/null >"$work_dir/qemu.log" 2>&1 || status=$?

tr -d '\r' <"$console" 2>/dev/null | grep -v '^\s*$' || true
if [[ ! -s $console ]]; then
  cat "$work_dir/qemu.log"
  skip "qemu could not run (exit status $status)"
fi
summary=$(tr -d '\r' <"$console" | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -n 1 || true)
if [[ -z $summary ]]; then
  echo "FAILED: the guest printed no closing line (qemu exit status $status)"
  exit 1
fi
read -r passed _ failed _ <<<"$summary"
if [[ $failed -ne 0 || $passed -eq 0 ]]; then
  echo "FAILED: $summary"
  exit 1
fi
echo "OK: $summary"
