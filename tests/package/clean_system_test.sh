#!/bin/bash
# The Debian package on a clean Debian 12 system: installs it with apt into a
# minimal root, runs the desktop scenarios of the end-to-end tests with the
# installed /usr/bin/quenmar started inside the root (the X11 driver, on a
# private X server of this machine), then purges the package and checks that
# none of its files is left.
#
#   clean_system_test.sh <quenmar_*.deb> <work dir>
#
# Needs root (chroot, mounts). The minimal root is built once with mmdebstrap
# from the host's Debian sources and cached in
# ${XDG_CACHE_HOME:-$HOME/.cache}/quenmar/clean-system/ with the packages apt
# downloads; each run unpacks a fresh copy. QUENMAR_REFRESH_ROOT=1 rebuilds it.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ $# -eq 2 ] || fail "usage: clean_system_test.sh <quenmar_*.deb> <work dir>"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
deb=$(realpath "$1")
mkdir -p "$2"
work=$(realpath "$2")
[ -f "$deb" ] || fail "no package at $1"
[ "$(id -u)" -eq 0 ] || fail "run as root: the test needs chroot and mounts"
for tool in mmdebstrap Xvfb xdotool import chroot; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || fail "no Debian sources at $sources to build the root from"
suite=bookworm
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quenmar/clean-system
tarball=$cache/$suite-apt-$(sha256sum "$sources" | cut -c1-12).tar
archives=$cache/archives
root=$work/root
mounts=()

started=$SECONDS
phase_start=$SECONDS
phase_name=
phase() {  # phase <name>: ends the step before, with its time, and starts the next
    [ -n "$phase_name" ] && echo "   ($phase_name: $((SECONDS - phase_start)) s)"
    echo "== $1"
    phase_name=$1
    phase_start=$SECONDS
}

cleanup() {
    local status=$?
    set +e
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || status=1
    done
    # Never remove through a mount that is still there.
    if [ "$status" -eq 0 ] && ! grep -q " $root/" /proc/self/mounts; then
        rm -rf --one-file-system "$root"
    elif [ "$status" -ne 0 ]; then
        echo "The root is kept for inspection in $root" >&2
    fi
    exit "$status"
}
trap cleanup EXIT

bind() {  # bind <host path> <path in the root>
    mkdir -p "$root$2"
    mount --bind "$1" "$root$2"
    mounts+=("$root$2")
}

in_root() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# Every path of the root but the virtual and scratch ones, sorted.
snapshot() {
    in_root find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
        -o -path /var/cache/apt/archives \) -prune -o -print | LC_ALL=C sort >"$1"
}

if [ ! -f "$tarball" ] || [ "${QUENMAR_REFRESH_ROOT:-0}" = 1 ]; then
    phase "Building the minimal root (mmdebstrap --variant=apt $suite) into $cache"
    mkdir -p "$cache"
    mmdebstrap --quiet --variant=apt --format=tar "$suite" "$tarball.part" - <"$sources"
    mv "$tarball.part" "$tarball"
fi

phase "Unpacking a fresh copy of the cached root"
rm -f "$work"/*.txt "$work"/*.log
if [ -d "$root" ]; then
    grep -q " $root/" /proc/self/mounts && fail "something is still mounted in $root"
    rm -rf --one-file-system "$root"
fi
mkdir -p "$root" "$archives"
tar -xf "$tarball" -C "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mounts+=("$root/proc")
bind /dev /dev
bind /dev/pts /dev/pts
# As in any chroot, the packages' maintainer scripts start no services.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
bind "$archives" /var/cache/apt/archives
cp "$deb" "$root/tmp/"
package_file=/tmp/$(basename "$deb")

snapshot "$work/before.txt"

phase "apt-get install ./$(basename "$deb") (without recommended packages)"
in_root apt-get update -qq
# The root is thrown away after the run: dpkg need not sync every file.
in_root apt-get install -y -qq --no-install-recommends -o DPkg::Options::=--force-unsafe-io "$package_file" >"$work/install.log" ||
    { cat "$work/install.log"; fail "apt-get install failed"; }
in_root dpkg-query -W -f='${Status}\n' quenmar | grep -q "install ok installed" || fail "quenmar is not installed"
in_root dpkg -L quenmar | LC_ALL=C sort >"$work/package-files.txt"
[ -x "$root/usr/bin/quenmar" ] || fail "/usr/bin/quenmar is not installed"

phase "The desktop scenarios with the installed /usr/bin/quenmar, started inside the root"
# The runner's X server, buses and scratch folders live in this machine's
# /tmp, which the program in the root sees at the same place.
bind /tmp /tmp
for scenario in session close_request file_quit; do
    /usr/bin/python3 "$here/../e2e/run.py" --driver x11 --root "$root" --binary /usr/bin/quenmar \
        --scenario "$scenario" || fail "the $scenario scenario failed with the installed program"
done

phase "apt-get purge quenmar, then apt-get autoremove --purge"
in_root apt-get purge -y -qq quenmar >"$work/purge.log" || { cat "$work/purge.log"; fail "apt-get purge failed"; }
in_root dpkg-query -W -f='${Status}\n' quenmar 2>/dev/null | grep -q "^install" && fail "quenmar is still installed"
# No file of the package is left, nor any directory it brought.
left=()
while IFS= read -r path; do
    [ "$path" = /. ] && continue
    if [ -e "$root$path" ] && { [ ! -d "$root$path" ] || ! grep -qxF "$path" "$work/before.txt"; }; then
        left+=("$path")
    fi
done <"$work/package-files.txt"
[ ${#left[@]} -eq 0 ] || fail "paths of the package left after purging: ${left[*]}"
# With the packages that came only for it purged too, the root is the one
# before the installation, but for apt's and dpkg's records, caches and logs.
in_root apt-get autoremove --purge -y -qq >>"$work/purge.log" ||
    { cat "$work/purge.log"; fail "apt-get autoremove failed"; }
snapshot "$work/after.txt"
LC_ALL=C comm -13 "$work/before.txt" "$work/after.txt" >"$work/added.txt"
LC_ALL=C comm -23 "$work/before.txt" "$work/after.txt" >"$work/removed.txt"
grep -v -E '^/(var/lib/apt|var/lib/dpkg|var/cache/apt|var/cache/ldconfig|var/cache/debconf|var/log)(/|$)' \
    "$work/added.txt" >"$work/unexpected.txt" || true
[ ! -s "$work/unexpected.txt" ] || fail "left after purging: $(head -n 50 "$work/unexpected.txt")"
[ ! -s "$work/removed.txt" ] || fail "gone after purging, there before installing: $(head -n 50 "$work/removed.txt")"
echo "$(wc -l <"$work/package-files.txt") paths of the package installed, none left after purging;" \
    "the root is as before but for $(wc -l <"$work/added.txt") paths of apt's and dpkg's records"

phase "Passed"
echo "clean-system test passed in $((SECONDS - started)) s"
