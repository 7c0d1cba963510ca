#!/usr/bin/env bash
# docs_test.sh BOOTCREST SOURCE_DIR
# The manual page renders cleanly and has the sections a manual page is expected to have;
# every command and option `bootcrest --help` lists is described in it; the manual page, the
# Readme and the help page each describe every command and window feature.
set -uo pipefail
bootcrest=$1
src=$2
man="$src/res/man/bootcrest.1"
readme="$src/res/programdir/Readme.Txt"
help="$src/res/programdir/HELP/LOGO.HTML"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

warnings=$(groff -ww -z -man "$man" 2>&1)
[ -z "$warnings" ] || fail "groff warns on the manual page: $warnings"
rendered=$(groff -man -Tascii -P-cbou -rLL=78n -rHY=0 "$man" 2>/dev/null)

for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  grep -qx "$section" <<<"$rendered" || fail "the manual page has no $section section"
done

usage=$("$bootcrest" --help 2>&1)
commands=$(awk '/^Commands:/{on=1; next} /^$/{on=0} on && /^  [a-z]/{print $1}' <<<"$usage")
options=$(grep -o -- '--[a-z-]*' <<<"$usage" | sort -u)
[ -n "$commands" ] || fail "no commands read from bootcrest --help"

for c in $commands; do
  # Each command's heading is one rendered line, indented as a tag, brackets closed.
  heading=$(grep -E "^ {7}$c( |$)" <<<"$rendered" | head -1)
  if [ -z "$heading" ]; then
    fail "the manual page has no heading for the command $c"
  else
    opened=$(tr -cd '[' <<<"$heading" | wc -c)
    closed=$(tr -cd ']' <<<"$heading" | wc -c)
    [ "$opened" -eq "$closed" ] || fail "the heading of $c breaks across lines: '$heading'"
  fi
  grep -q -- "$c" "$readme" || fail "Readme.Txt does not name the command $c"
  grep -q -- "<code>$c</code>" "$help" || fail "the help page does not name the command $c"
done
for o in $options; do
  grep -q -- "$o" <<<"$rendered" || fail "the manual page does not describe the option $o"
done

features=("New Logo from Picture" "Make it fit" "Fit to the board" "Show BIOS Logo"
          "Save Logo As" "Restore BIOS" "Remove Logo" "Set Up for This Board"
          "Update BIOS Logo" "16 colours" "backup")
for f in "${features[@]}"; do
  flat=$(tr '\n' ' ' <<<"$rendered" | tr -s ' ')
  grep -qi -- "$f" <<<"$flat" || fail "the manual page does not describe '$f'"
  tr '\n' ' ' <"$readme" | tr -s ' ' | grep -qi -- "$f" || fail "Readme.Txt does not describe '$f'"
  tr '\n' ' ' <"$help" | tr -s ' ' | grep -qi -- "$f" || fail "the help page does not describe '$f'"
done
exit $failed
