#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# with-hidraw: runs one command with the reader simulator as its USB reader.
#
#   with-hidraw [DEVICE OPTIONS...] [--device DEVICE OPTIONS...]... -- COMMAND [ARGS...]
#
# In a private mount namespace with a PID namespace of its own (so that a
# killed wrapper takes every server with it), /sys/class/hidraw lists
# hidraw0, hidraw1, ... and /dev/hidrawN is the file a hidrawsim server
# serves with FUSE; the rest of /dev is the machine's own, bound in. DEVICE
# OPTIONS are hidrawsim's (the reader's cards, tags and faults as tagsim
# takes them, the device's IDs, descriptor and report length); each
# --device begins the next device. Nothing is visible outside, and
# everything is unmounted when the command ends.
#
# Exits with the command's status; 77 (a skipped test for CTest) when this
# machine cannot do it: not root, no usable /dev/fuse, no namespaces, no
# hidraw class in the kernel. The server is hidrawsim beside this script, or
# $HIDRAWSIM.
set -euo pipefail

self=$(readlink -f "${BASH_SOURCE[0]}")
server=${HIDRAWSIM:-$(dirname "$self")/hidrawsim}

skip() {
  echo "with-hidraw: skipped: $*" >&2
  exit 77
}

if [[ ${1:-} != --in-namespace ]]; then
  [[ $(id -u) == 0 ]] || skip "needs root for a mount namespace and a FUSE mount"
  { [[ -c /dev/fuse ]] && : 3<>/dev/fuse; } 2>/dev/null || skip "no usable /dev/fuse"
  # The kernel's hidraw class directory is where the device is listed.
  [[ -d /sys/class/hidraw ]] || skip "the kernel has no hidraw class (/sys/class/hidraw)"
  command -v unshare >/dev/null || skip "no unshare (util-linux)"
  unshare --mount --propagation private --pid --fork --kill-child --mount-proc true 2>/dev/null ||
    skip "no mount and PID namespaces (or no proc of their own) here"
  [[ -x $server ]] || {
    echo "with-hidraw: no hidrawsim at $server" >&2
    exit 2
  }
  exec unshare --mount --propagation private --pid --fork --kill-child --mount-proc -- \
    bash "$self" --in-namespace "$@"
fi
shift

# Here we are process 1 of the new PID namespace: when we end, every server
# ends with us.

options=()
starts=(0)
while (($#)); do
  case $1 in
    --)
      shift
      break
      ;;
    --device)
      ((${#options[@]} == ${starts[-1]})) || starts+=("${#options[@]}")
      shift
      ;;
    *)
      options+=("$1")
      shift
      ;;
  esac
done
if (($# == 0)); then
  echo "usage: with-hidraw [DEVICE OPTIONS...] [--device DEVICE OPTIONS...]... -- COMMAND [ARGS...]" >&2
  exit 2
fi

classes=/sys/class/hidraw
stage=$classes/.with-hidraw
devices=${#starts[@]}
server_pids=()
# What is mounted, so that the clean-up undoes exactly that, in reverse.
class_mounted=0
stage_dev_mounted=0
dev_mounted=0
fuse_mounted=()
nodes_mounted=()

# Errors of the clean-up go to our standard error, never to /dev/null: a
# redirection to /dev/null would hold the bound /dev/null and keep /dev
# busy.
clean_up() {
  local status=$?
  set +e
  local n pid tries
  for ((n = ${#nodes_mounted[@]} - 1; n >= 0; n--)); do umount -c "${nodes_mounted[n]}"; done
  if ((dev_mounted)); then umount -R -c /dev || umount -R -l -c /dev; fi
  if ((stage_dev_mounted)); then umount -R -c "$stage/dev" || umount -R -l -c "$stage/dev"; fi
  # A server ends by itself once its mount is gone.
  for ((n = ${#fuse_mounted[@]} - 1; n >= 0; n--)); do umount -c "${fuse_mounted[n]}" || umount -l -c "${fuse_mounted[n]}"; done
  for pid in "${server_pids[@]}"; do
    for ((tries = 0; tries < 50; tries++)); do
      kill -0 "$pid" 2>&- || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>&-
  done
  if ((class_mounted)); then umount -c "$classes" || umount -l -c "$classes"; fi
  exit "$status"
}
trap clean_up EXIT

# /sys/class/hidraw: a tmpfs of our own listing the devices, with the
# servers' mount points and the staging folder hidden in it.
mount -t tmpfs -o mode=0755 with-hidraw "$classes"
class_mounted=1
mkdir "$stage" "$stage/dev"

for ((n = 0; n < devices; n++)); do
  from=${starts[n]}
  if ((n + 1 < devices)); then to=${starts[n + 1]}; else to=${#options[@]}; fi
  mkdir "$classes/hidraw$n" "$stage/fuse$n"
  exec {ready}< <(exec "$server" "${options[@]:from:to-from}" "$stage/fuse$n")
  server_pids+=("$!")
  if ! read -r -t 10 -u "$ready" line || [[ $line != "hidrawsim: hidraw device at "* ]]; then
    echo "with-hidraw: hidrawsim did not start for hidraw$n" >&2
    exit 1
  fi
  # It prints nothing more there; the command need not inherit the pipe.
  exec {ready}<&-
  fuse_mounted+=("$stage/fuse$n")
done

# /dev: a tmpfs (the machine's devtmpfs is shared with the host, so nothing
# is ever created on it), with the real entries bound back in.
mount --rbind /dev "$stage/dev"
stage_dev_mounted=1
mount -t tmpfs -o mode=0755,nosuid with-hidraw-dev /dev
dev_mounted=1
shopt -s dotglob nullglob
for entry in "$stage"/dev/*; do
  name=${entry##*/}
  if [[ $name == ptmx && -c $entry ]]; then
    # Opening ptmx finds its pseudo-terminals in "pts" beside it, which a
    # node bound in from the machine's /dev cannot see: a node of our own
    # can (else the pts instance's own ptmx, which root may open).
    mknod -m 0666 /dev/ptmx c 5 2 || ln -s pts/ptmx /dev/ptmx
  elif [[ -L $entry ]]; then
    cp -P "$entry" "/dev/$name"
  elif [[ -d $entry ]]; then
    mkdir "/dev/$name"
    mount --rbind "$entry" "/dev/$name"
  else
    : >"/dev/$name"
    mount --bind "$entry" "/dev/$name"
  fi
done
shopt -u dotglob nullglob
umount -R -c "$stage/dev"
stage_dev_mounted=0

for ((n = 0; n < devices; n++)); do
  : >"/dev/hidraw$n"
  mount --bind "$stage/fuse$n/hidraw" "/dev/hidraw$n"
  nodes_mounted+=("/dev/hidraw$n")
done

set +e
"$@"
status=$?
set -e
exit "$status"
