#!/usr/bin/env bash
# Installs a build tree into a temporary root with the prefix /usr, as the Debian package
# does, and checks what a user and the desktop get from it.
#
#   installed_tree_test.sh CMAKE BUILD_DIR
set -uo pipefail
cmake=$1
build=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

if ! log=$(DESTDIR="$root" "$cmake" --install "$build" --prefix /usr 2>&1); then
  echo "$log" >&2
  fail "cmake --install failed"
  exit 1
fi
usr=$root/usr
prog=$usr/lib/bootcrest

# What the program runs from, and what the desktop and the manual need.
for f in lib/bootcrest/bootcrest lib/bootcrest/GetSize.pif lib/bootcrest/utility/Cbrom.exe \
         lib/bootcrest/utility/Romlock.exe lib/bootcrest/utility/WinFlash.exe \
         lib/bootcrest/utility/FlashChip.exe; do
  [ -f "$usr/$f" ] && [ -x "$usr/$f" ] || fail "$f is missing or not executable"
done
for f in lib/bootcrest/Board.ini lib/bootcrest/Probekit.dll lib/bootcrest/Board/flash.rom \
         lib/bootcrest/sample.bin lib/bootcrest/Readme.Txt lib/bootcrest/HELP/LOGO.HTML \
         lib/bootcrest/INSTALLED \
         share/applications/bootcrest.desktop share/man/man1/bootcrest.1 \
         share/icons/hicolor/256x256/apps/bootcrest.png \
         share/metainfo/org.bootcrest.Bootcrest.metainfo.xml \
         share/polkit-1/actions/org.bootcrest.policy; do
  [ -f "$usr/$f" ] || fail "$f is missing"
done
[ -d "$prog/MyLink" ] || fail "the logo list's folder lib/bootcrest/MyLink is missing"

# Nothing a run of the program or its tools leaves in the build's program directory.
left=$(cd "$prog" && find . \( -iname Bootcrest.INI -o -name RATE.TXT -o -name 'chip.bin*' \
        -o -name old.bin -o -name bios.Bmp -o -name backup -o -path './MyLink/*.sct' \) -print)
[ -z "$left" ] || fail "state of a run was installed: $left"

# The launcher on PATH is a relative link into the program directory and runs the program.
link=$(readlink "$usr/bin/bootcrest") || fail "bin/bootcrest is not a link"
[ "$link" = ../lib/bootcrest/bootcrest ] || fail "bin/bootcrest points to '$link'"
version=$("$usr/bin/bootcrest" --version 2>&1) || fail "bootcrest --version failed: $version"
[[ "$version" == "bootcrest "[0-9]* ]] || fail "bootcrest --version printed '$version'"

# The desktop entry's icon and the metadata's launchable are installed under those names.
icon=$(sed -n 's/^Icon=//p' "$usr/share/applications/bootcrest.desktop")
ls "$usr/share/icons/hicolor/"*/apps/"$icon.png" >/dev/null 2>&1 || fail "no icon named '$icon'"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' \
             "$usr/share/metainfo/org.bootcrest.Bootcrest.metainfo.xml")
[ -f "$usr/share/applications/$launchable" ] || fail "launchable '$launchable' is not installed"

# The one polkit action names the privileged step by the path it has after installation:
# nothing else runs with root's rights.
policy=$usr/share/polkit-1/actions/org.bootcrest.policy
paths=$(sed -n 's:.*"org.freedesktop.policykit.exec.path">\(.*\)</annotate>.*:\1:p' "$policy")
[ "$paths" = /usr/lib/bootcrest/utility/FlashChip.exe ] || fail "the polkit actions name '$paths'"
for p in $paths; do
  [ -x "$root$p" ] || fail "the action's program $p is not installed"
done
grep -q '<allow_active>auth_admin_keep</allow_active>' "$policy" || fail "no auth_admin_keep"
if command -v python3 >/dev/null; then
  python3 -c 'import sys, xml.dom.minidom as m; m.parse(sys.argv[1])' "$policy" ||
    fail "the polkit actions are not well-formed XML"
fi

# The freedesktop validators, where they are installed.
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$usr/share/applications/bootcrest.desktop" ||
    fail "desktop-file-validate refused the desktop entry"
else
  echo "desktop-file-validate is not installed: desktop entry not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$usr/share/metainfo/org.bootcrest.Bootcrest.metainfo.xml" ||
    fail "appstreamcli refused the metadata"
else
  echo "appstreamcli is not installed: metadata not validated"
fi

exit $status
