#!/usr/bin/env bash
# Makes the Debian package from a built tree into a temporary folder and checks what it
# declares and where it puts its files. Exit status 77 (skipped) without dpkg-deb.
#
#   deb_test.sh CPACK BUILD_DIR
set -uo pipefail
cpack=$1
build=$2
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

if ! log=$("$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" 2>&1); then
  echo "$log" >&2
  fail "cpack failed"
  exit 1
fi
debs=("$out"/bootcrest_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "no single bootcrest_VERSION_ARCH.deb"; exit 1; }
deb=${debs[0]}
arch=$(dpkg --print-architecture 2>/dev/null || echo amd64)
[[ "$(basename "$deb")" == bootcrest_*_"$arch".deb ]] || fail "package named $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libimagequant0 qt6-qpa-plugins; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
grep -qE "(^|, )flashrom( |,|$)" <<<"$(field Recommends)" || fail "flashrom is not recommended"
grep -qE "(^|, )pkexec( |,|$)" <<<"$(field Recommends)" || fail "pkexec, which starts the flash tools for a real chip, is not recommended"
[ "$(field Package)" = bootcrest ] || fail "package name $(field Package)"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
outside=$(grep -v '^\./usr/' <<<"$contents" | grep -vx '\./')
[ -z "$outside" ] || fail "files outside /usr: $outside"
for f in ./usr/bin/bootcrest ./usr/lib/bootcrest/bootcrest ./usr/lib/bootcrest/utility/WinFlash.exe \
         ./usr/share/applications/bootcrest.desktop ./usr/share/man/man1/bootcrest.1 \
         ./usr/share/metainfo/org.bootcrest.Bootcrest.metainfo.xml \
         ./usr/share/polkit-1/actions/org.bootcrest.policy \
         ./usr/share/icons/hicolor/256x256/apps/bootcrest.png; do
  grep -qx "$f" <<<"$contents" || fail "the package lacks $f"
done

# The polkit action inside the package names the privileged step at its packaged place.
dpkg-deb -x "$deb" "$out/root"
grep -q '>/usr/lib/bootcrest/utility/FlashChip.exe<' "$out/root/usr/share/polkit-1/actions/org.bootcrest.policy" ||
  fail "the packaged polkit action does not name /usr/lib/bootcrest/utility/FlashChip.exe"

exit $status
