#!/usr/bin/env bash
# Installs a build tree into a temporary root-owned prefix and runs the installed program as
# an ordinary user: the logo check, a new logo, an update of the simulated chip, the chip's
# logo, the logo list and a backup. The installed tree must come out exactly as it went in,
# and the user's state must be in the XDG folders.
#
#   installed_user_test.sh CMAKE BUILD_DIR
# Exit 77 (skipped) where no ordinary user can be had: not root.
set -uo pipefail
cmake=$1
build=$2
user=bootcrest-test
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: running as an ordinary user needs root to make the installed tree root-owned and to switch to a test user"
  exit 77
fi
if ! command -v runuser >/dev/null; then
  echo "SKIP: runuser is not installed"
  exit 77
fi

root=$(mktemp -d)
madeUser=
cleanup() {
  rm -rf "$root"
  [ -n "$madeUser" ] && userdel "$user" 2>/dev/null
}
trap cleanup EXIT
chmod 755 "$root"
if ! id "$user" >/dev/null 2>&1; then
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
    { echo "SKIP: no test user could be made"; exit 77; }
  madeUser=1
fi

if ! log=$(DESTDIR="$root/inst" "$cmake" --install "$build" --prefix /usr 2>&1); then
  echo "$log" >&2
  fail "cmake --install failed"
  exit 1
fi
chown -R root:root "$root/inst"
usr=$root/inst/usr
prog=$usr/lib/bootcrest
logo=$(ls "$prog"/BmpDir/*.bmp 2>/dev/null | head -n 1)
[ -n "$logo" ] || { fail "no sample logo installed in BmpDir"; exit 1; }

# Every file, link and folder of the installed tree with its mode, owner and content hash.
listing() {
  (cd "$root/inst" && find . -printf '%p %M %u %g %s %l\n' | sort
   cd "$root/inst" && find . -type f -exec sha256sum {} + | sort)
}
before=$(listing)

home=$root/home
mkdir -p "$home"
chown "$user": "$home"
chmod 700 "$home"

# Runs the installed launcher as the user with only the environment named.
as_user() {
  runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen \
    "$@"
}
run() {
  local what=$1; shift
  if ! out=$(as_user "$@" 2>&1); then
    fail "$what failed: $out"
  fi
}

# With the XDG variables set.
xdg=(XDG_CONFIG_HOME="$home/cfg" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run")
as_user mkdir -m 700 "$home/run"
run "check" env "${xdg[@]}" "$usr/bin/bootcrest" check "$logo"
run "make-logo" env "${xdg[@]}" "$usr/bin/bootcrest" make-logo "$logo" "$home/new.bmp"
[ -f "$home/new.bmp" ] || fail "make-logo wrote no $home/new.bmp"
run "update" env "${xdg[@]}" "$usr/bin/bootcrest" update --yes "$home/new.bmp"
run "show-logo" env "${xdg[@]}" "$usr/bin/bootcrest" show-logo -o "$home/shown.png"
[ -f "$home/shown.png" ] || fail "show-logo wrote no $home/shown.png"
run "list" env "${xdg[@]}" "$usr/bin/bootcrest" list
run "backup" env "${xdg[@]}" "$usr/bin/bootcrest" backup

data=$home/data/bootcrest
for f in Board.ini sample.bin Board/chip.bin; do
  [ -f "$data/$f" ] || fail "the user's $f is not in \$XDG_DATA_HOME/bootcrest"
done
ls "$data"/utility/backup/*.bin >/dev/null 2>&1 || fail "no backup in \$XDG_DATA_HOME/bootcrest/utility/backup"
[ -f "$home/run/bootcrest/RATE.TXT" ] || fail "RATE.TXT is not in \$XDG_RUNTIME_DIR/bootcrest"
[ -f "$home/run/bootcrest/old.bin" ] || fail "the saved chip old.bin is not in \$XDG_RUNTIME_DIR/bootcrest"
[ "$(stat -c %a "$data")" = 700 ] || fail "\$XDG_DATA_HOME/bootcrest is not private"
cmp -s "$data/Board/chip.bin" "$prog/Board/flash.rom" && fail "the update did not reach the user's chip"

# Without them: the XDG defaults under HOME.
run "check without XDG variables" "$usr/bin/bootcrest" check "$logo"
[ -f "$home/.local/share/bootcrest/Board.ini" ] || fail "no Board.ini in ~/.local/share/bootcrest"
[ -f "$home/.cache/bootcrest/RATE.TXT" ] || fail "RATE.TXT is not in ~/.cache/bootcrest"

# Root may write the installed tree, and still keeps its state in its own XDG folders.
roothome=$root/roothome
mkdir -p "$roothome"
as_root() { env -i PATH=/usr/bin:/bin HOME="$roothome" QT_QPA_PLATFORM=offscreen "$@"; }
out=$(as_root "$usr/bin/bootcrest" check "$logo" 2>&1) || fail "check as root failed: $out"
out=$(as_root "$usr/bin/bootcrest" update --yes "$home/new.bmp" 2>&1) || fail "update as root failed: $out"
[ -f "$roothome/.local/share/bootcrest/Board/chip.bin" ] ||
  fail "root's simulated chip is not in its ~/.local/share/bootcrest"

# Whatever the user owns now is the user's; the installed tree is as it was.
left=$(find "$home" ! -user "$user" -print)
[ -z "$left" ] || fail "files the user does not own: $left"
after=$(listing)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") >&2
  fail "the installed tree was changed"
fi
exit $status
