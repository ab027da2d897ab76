#!/usr/bin/env bash
# Runs the README's quick-start commands as a new user would, on a machine where nothing was
# installed by hand: a new Debian 12 root (debootstrap, minbase), a clean clone of the committed
# project copied in, then each command of the README's "Quick start" in turn, chrooted, with an
# empty environment. Reports pass or fail and the time of each. Run it whenever a script or a
# dependency changes; it is not part of scripts/test.sh (it takes as long as the test command
# plus the installs, and needs root with the right to mount).
#   scripts/test-fresh-root.sh [--keep] [--cpus LIST]
#     --keep        leave the root in build-fresh/root afterwards (removed and made anew each run)
#     --cpus LIST   run the commands on these CPUs only (taskset), e.g. 0,1 for a small machine
# Logs: build-fresh/NAME.log for each command, and the screenshots and end-to-end folder it
# left in build-fresh/NAME.files. Only committed changes are tested.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
keep=0
cpus=
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=1 ;;
    --cpus) cpus=${2:?--cpus needs a list}; shift ;;
    *) echo "usage: scripts/test-fresh-root.sh [--keep] [--cpus LIST]" >&2; exit 2 ;;
  esac
  shift
done
[ "$(id -u)" -eq 0 ] || { echo "test-fresh-root.sh: needs root (debootstrap, chroot, mount)" >&2; exit 2; }

work=$repo/build-fresh
root=$work/root
mkdir -p "$work"

# The host's own mirror, where it has one in the deb822 form; Debian's otherwise.
mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}

mounted=()
cleanup() {
  local status=$? pid i
  # Every step runs whatever the one before met (a process gone before its kill, a mount that
  # will not go): under errexit a failed step would end the trap with the mounts still there.
  set +e
  # Whatever the commands left running inside (Xvfb, wineserver) holds the mounts.
  for pid in /proc/[0-9]*; do
    if [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ]; then
      kill -9 "${pid#/proc/}" 2>/dev/null
    fi
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[$i]}" 2>/dev/null || umount -R -l "${mounted[$i]}" 2>/dev/null ||
      echo "test-fresh-root.sh: could not unmount ${mounted[$i]}" >&2
  done
  if grep -q " $root/" /proc/mounts; then
    echo "test-fresh-root.sh: still mounted under $root:" >&2
    grep " $root/" /proc/mounts >&2
    status=1
  elif [ "$keep" = 0 ]; then
    rm -rf "$root"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if grep -q " $root/" /proc/mounts; then
  echo "test-fresh-root.sh: $root has mounts from an earlier run; unmount them first" >&2
  trap - EXIT
  exit 1
fi
rm -rf "$root"

command -v debootstrap >/dev/null || {
  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap
}

# The README's commands: every line of the sh blocks under "Quick start".
mapfile -t commands < <(awk '
  /^## / { inside = ($0 ~ /^## Quick start/) }
  inside && /^```/ { block = !block; next }
  inside && block && NF { print }' README.md)
[ ${#commands[@]} -gt 0 ] || { echo "test-fresh-root.sh: no commands in the README's Quick start" >&2; exit 1; }

seconds() { date +%s; }
report=()

echo "== debootstrap bookworm (minbase) from $mirror"
start=$(seconds)
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -n 20 "$work/debootstrap.log" >&2
  exit 1
}
report+=("debootstrap: $(($(seconds) - start)) s")
# As an installed system has it: the release, its updates and the security archive.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  rm -f "$root/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The network's own certificate authorities, as the machine trusts them (a network that inspects
# HTTPS signs with one): the root is a new system on the same network. Taken in when the root's
# ca-certificates is installed, by whichever package needs it first.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
fi

mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
# rslave: unmounting the copy later must not unmount anything of the host's /dev.
mount --rbind /dev "$root/dev" && mounted+=("$root/dev")
mount --make-rslave "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")

commit=$(git rev-parse HEAD)
echo "== a clean clone of ${commit:0:7}"
project=/root/stavora
git clone -q --no-checkout "$repo" "$root$project"
git -C "$root$project" checkout -q --detach "$commit"

pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
failed=0
for command in "${commands[@]}"; do
  name=$(basename "${command%% *}" .sh)
  echo "== $command (log in build-fresh/$name.log)"
  start=$(seconds)
  if "${pin[@]}" chroot "$root" env -i HOME=/root TERM=dumb \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      bash -c "cd $project && $command" >"$work/$name.log" 2>&1; then
    result=passed
  else
    result="FAILED (exit $?)"
    failed=1
    tail -n 30 "$work/$name.log" >&2
  fi
  elapsed=$(($(seconds) - start))
  # The screenshots and the end-to-end run's folder, to look at after the root is gone.
  rm -rf "$work/$name.files"
  for kept in build-win/screenshots build-win/e2e; do
    if [ -d "$root$project/$kept" ]; then
      mkdir -p "$work/$name.files"
      cp -r "$root$project/$kept" "$work/$name.files/"
    fi
  done
  report+=("$command: $result in $((elapsed / 60)) min $((elapsed % 60)) s")
done

echo "== fresh Debian 12 root, ${commit:0:7}${cpus:+, CPUs $cpus}"
printf '  %s\n' "${report[@]}"
exit $failed
