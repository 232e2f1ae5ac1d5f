#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tests the Debian packages as a user meets them: lists their contents, lints
# them (lintian errors and warnings fail; a warning a package must live with
# is overridden in the package, with the reason), lets apt plan their
# installation, unpacks them into a scratch root, checks their documents
# (a manual page for every program, the AppStream metadata and the desktop
# entry valid, the icon at its sizes), builds a C program against the
# library there through pkg-config and a CMake project through
# find_package(tagport), runs both, runs the unpacked tagctl and the unpacked
# Python package against the reader simulator and starts the unpacked
# memberdesk from a read-only folder, as an unprivileged user, far enough to
# see it write its settings into the user's configuration folder and show
# its local page.
# Usage: check-packages.sh PACKAGE_DIR TAGSIM
set -euo pipefail
packages=$(realpath "$1")
tagsim=$(realpath "$2")
cd "$(dirname "$0")/.."
source_dir=$PWD
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

work=$(mktemp -d)
desk_pid=
tagsim_pid=
cleanup() {
  if [[ -n $desk_pid ]]; then kill "$desk_pid" 2>/dev/null || true; fi
  if [[ -n $tagsim_pid ]]; then kill "$tagsim_pid" 2>/dev/null && wait "$tagsim_pid" 2>/dev/null || true; fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
root=$work/root
libdir=$root/usr/lib/$multiarch

fail() {
  echo "check-packages: $*" >&2
  exit 1
}

shopt -s nullglob
debs=("$packages"/*.deb)
names=(libtagport1 libtagport-dev tagport-tools python3-tagport memberdesk)
((${#debs[@]} == ${#names[@]})) || fail "expected ${#names[@]} packages in $packages, found ${#debs[@]}"
for deb in "${debs[@]}"; do
  echo "-- $(basename "$deb"): Depends: $(dpkg-deb --field "$deb" Depends)"
  dpkg-deb --contents "$deb"
done

echo "-- lintian"
status=0
lintian --fail-on error,warning "${debs[@]}" >"$work/lintian.log" 2>&1 || status=$?
grep -v -e '^N:' -e 'running with root privileges' "$work/lintian.log" || true
((status == 0)) || fail "lintian reports errors or warnings"

echo "-- apt resolves their dependencies from Debian's archive (simulated install)"
plan=$(apt-get install --simulate --no-install-recommends "${debs[@]}" 2>&1) || { echo "$plan"; fail "apt cannot install them"; }
grep '^Inst ' <<<"$plan" | sed 's/^/   /'

for name in "${names[@]}"; do
  dpkg-deb --extract "$packages/${name}_"*.deb "$root"
done

echo "-- documents: manual pages, AppStream metadata, desktop entry, icons"
for program in "$root"/usr/bin/*; do
  page=$root/usr/share/man/man1/$(basename "$program").1.gz
  [[ -f $page ]] || fail "$(basename "$program") has no manual page"
  echo "   $(basename "$program"): ${page#"$root"}"
done
for metainfo in "$root"/usr/share/metainfo/*.xml; do
  appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "${metainfo#"$root"} is not valid AppStream metadata"; }
  echo "   ${metainfo#"$root"}: valid"
done
for entry in "$root"/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "${entry#"$root"} is not a valid desktop entry"
  echo "   ${entry#"$root"}: valid"
done
for size in 16 22 24 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/memberdesk.png
  [[ $(file -b "$icon") == "PNG image data, $size x $size,"* ]] || fail "${icon#"$root"} is not a ${size}x${size} PNG"
done
[[ -f $root/usr/share/icons/hicolor/scalable/apps/memberdesk.svg ]] || fail "memberdesk has no scalable icon"

echo "-- library layout"
[[ $(readelf -d "$libdir/libtagport.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p') == libtagport.so.1 ]] ||
  fail "libtagport.so.1 lacks its SONAME"
[[ $(readlink "$libdir/libtagport.so") == libtagport.so.1 ]] || fail "libtagport.so does not point at libtagport.so.1"
# (Output into variables first: grep -q stopping early would fail a pipe.)
symbols=$(readelf --dyn-syms --wide "$libdir/libtagport.so.1")
grep -q ' rf_init@@TAGPORT_2$' <<<"$symbols" ||
  fail "the exports lost their symbol version TAGPORT_2"
grep -q ' tagport_status_text@@TAGPORT_2$' <<<"$symbols" ||
  fail "the library's own export tagport_status_text is missing"
[[ -f $root/lib/udev/rules.d/70-tagport.rules ]] || fail "the udev rule is not in /lib/udev/rules.d"

# The consumer must find the unpacked library and nothing else.
export LD_LIBRARY_PATH=$libdir
needs_soname() {
  local dynamic
  dynamic=$(readelf -d "$1")
  grep -q 'NEEDED.*\[libtagport\.so\.1\]' <<<"$dynamic" || fail "$1 does not need libtagport.so.1"
}

echo "-- a C program through pkg-config"
pc_flags=$(PKG_CONFIG_LIBDIR=$libdir/pkgconfig pkg-config --define-variable=prefix="$root/usr" --cflags --libs tagport)
echo "   pkg-config: $pc_flags"
# shellcheck disable=SC2086 # the flags are words
cc -Wall -Werror -o "$work/consumer_pc" packaging/check/consumer.c $pc_flags
needs_soname "$work/consumer_pc"
"$work/consumer_pc"

echo "-- a CMake project through find_package(tagport)"
cmake -S packaging/check -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >"$work/cmake.log" ||
  { cat "$work/cmake.log"; fail "the CMake project does not configure"; }
grep -F "tagport 1." "$work/cmake.log" | sed 's/^-- /   /'
grep -qF "from $libdir/cmake/tagport" "$work/cmake.log" || fail "find_package found another tagport"
cmake --build "$work/cmake" >/dev/null
needs_soname "$work/cmake/consumer"
"$work/cmake/consumer"

echo "-- the unpacked tagctl against the reader simulator"
loaded=$(ldd "$root/usr/bin/tagctl")
grep -qF "$libdir/libtagport.so.1" <<<"$loaded" || fail "tagctl does not load the unpacked library"
bash tools/tagctl/tagctl_demo_test.sh "$tagsim" "$root/usr/bin/tagctl"

echo "-- the unpacked Python package reads the demo member card from the reader simulator"
mkfifo "$work/tagsim.ready"
"$tagsim" --demo-card --link "$work/reader" >"$work/tagsim.ready" 2>"$work/tagsim.err" &
tagsim_pid=$!
exec {tagsim_ready}<"$work/tagsim.ready"
read -r -t 30 -u "$tagsim_ready" ready || fail "tagsim did not start"
# Debian's Python, the package from the scratch root, the library it loads
# from there (LD_LIBRARY_PATH above).
read_card=$(
  PYTHONPATH=$root/usr/lib/python3/dist-packages TAGPORT_COM1=$work/reader /usr/bin/python3 -s -c '
import tagport
with tagport.Reader() as reader:
    card = reader.read_member_card()
print(tagport.__file__)
print(next(line.split()[-1] for line in open("/proc/self/maps") if "libtagport.so" in line))
print(card.number, card.password)'
) || fail "the Python package could not read the card"
kill "$tagsim_pid" && wait "$tagsim_pid" || true
tagsim_pid=
exec {tagsim_ready}<&-
sed 's/^/   /' <<<"$read_card"
mapfile -t read_card <<<"$read_card"
[[ ${read_card[0]} == "$root/usr/lib/python3/dist-packages/tagport/__init__.py" ]] || fail "python3 imported another tagport"
[[ ${read_card[1]} == "$libdir/libtagport.so.1"* ]] || fail "tagport loaded another library"
[[ ${read_card[2]} == "20240617 8812" ]] || fail "the Python package read the card as ${read_card[2]}"

echo "-- the unpacked memberdesk keeps its settings in the user's folder and shows its local page"
program_dir=$libdir/memberdesk
[[ -f $(readlink -f "$program_dir/Error.html") ]] || fail "Error.html beside memberdesk does not resolve"
[[ $(readlink -f "$root/usr/bin/memberdesk") == "$program_dir/memberdesk" ]] || fail "/usr/bin/memberdesk does not resolve"
grep -q '^Exec=memberdesk$' "$root/usr/share/applications/memberdesk.desktop" || fail "desktop entry lacks Exec"
# Installed, the program's folder is not its user's to write: read-only here,
# and the program runs as an unprivileged user, since root writes anywhere.
chmod a-w "$program_dir"
desk_home=$work/home
config_home=$work/config-home
mkdir -p "$desk_home"
as_user=()
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS=--disable-dev-shm-usage
if [[ $(id -u) -eq 0 ]]; then
  chmod 755 "$work"
  chown 65534:65534 "$desk_home"
  install -d -o 65534 -g 65534 "$config_home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # Chromium's sandbox cannot start in the containers this runs in.
  export QTWEBENGINE_DISABLE_SANDBOX=1
else
  mkdir -p "$config_home"
fi
# No service is configured, so the start-up probe fails and the program opens
# Error.html from its own folder, reached through the link in /usr/bin. It
# runs until it is ended: wait (bounded) for its log line of the first page.
"${as_user[@]}" env HOME="$desk_home" XDG_CONFIG_HOME="$config_home" TAGPORT_COM1="$work/no-reader" \
  timeout 120 "$root/usr/bin/memberdesk" >"$work/desk.out" 2>"$work/desk.err" &
desk_pid=$!
first_page="memberdesk: first page file://$program_dir/Error.html"
for _ in $(seq 900); do
  if grep -qF "$first_page" "$work/desk.err" || ! kill -0 "$desk_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
kill "$desk_pid" 2>/dev/null || true
wait "$desk_pid" || true
desk_pid=
desk_failed() {
  tail -n 40 "$work/desk.out" "$work/desk.err"
  fail "$*"
}
grep -qF "$first_page" "$work/desk.err" || desk_failed "memberdesk did not show its Error.html"
settings=$config_home/memberdesk/config.ini
grep -qF "memberdesk: settings in $settings" "$work/desk.err" || desk_failed "memberdesk does not log $settings"
[[ -f $settings ]] || desk_failed "memberdesk did not write $settings"
[[ $(tr -d '\r' <"$settings") == $'[System]\nUrl=\nUpdateUrl=\nUserName=\nPassword=\nCompany=' ]] ||
  desk_failed "$settings does not hold the five empty System keys"
[[ $(stat -c %a "$config_home/memberdesk") == 700 ]] || fail "$config_home/memberdesk is open to others"
[[ ! -e $program_dir/config.ini ]] || fail "memberdesk wrote config.ini beside itself"
# Its log goes to the user's state folder, for its owner only.
log=$desk_home/.local/state/memberdesk/memberdesk.log
[[ -f $log ]] || desk_failed "memberdesk wrote no log at $log"
grep -qF "config: settings in $settings" "$log" || desk_failed "$log does not name $settings"
grep -qF "program: first page file://$program_dir/Error.html" "$log" || desk_failed "$log does not name the first page"
[[ $(stat -c %a "$desk_home/.local/state/memberdesk") == 700 ]] || fail "the log's folder is open to others"
grep -F -e "$first_page" -e "memberdesk: settings in" "$work/desk.err" | sed 's/^/   /'
echo "check-packages: all checks passed"
