#!/usr/bin/env bash
# Compares the -lh5- encoder's two parsers, optimal (what the tools use) and fast, with
# Debian's jlha-utils (`lha c1o5`): compressed sizes and times, per file and in total.
#
#   benchmarks/award/compare-jlha.sh BUILD_DIR [WORK_DIR]
#
# BUILD_DIR is a build configured with -DBOOTCREST_BUILD_BENCHMARKS=ON (best in Release)
# and built with the targets award_lh5_bench, award_flash_rom and award_sample_logos.
#
# The set: the sample logos, the contents of every module of the simulated board's image,
# and four pictures drawn here with ImageMagick (its built-in photograph and a plasma
# fractal, 640x480, reduced to 256 and to 16 colours with dithering). Three larger files
# (text, a program, an 8 MiB mixture) follow for speed; they are not in the set's total.
#
# Sizes count data that does not shrink as stored (-lh0-), as the tools do. "ms" columns
# are the best of three encodes inside one process, wall-clock time and the processor time
# of the same encode ("cpu": on a busy machine the wall-clock time stretches, the
# processor time much less); "run ms" are whole processes, start-up included, for both
# ours and jlha (a Java program: its start-up alone is shown first).
#
# Exits 1 when the optimal parse is larger than the fast one on any file, when the set's
# total is above 0.97 of the fast parse's, when a 640x480 logo takes the optimal parse
# more than 150 ms of processor time, or when ours is larger than jlha on any file or
# slower than jlha on a file of the set.
set -euo pipefail

build="${1:?usage: compare-jlha.sh BUILD_DIR [WORK_DIR]}"
bench="$build/benchmarks/award/award_lh5_bench"
program="$build/Bootcrest"
work="${2:-$(mktemp -d)}"
mkdir -p "$work/modules" "$work/pictures"

for tool in lha convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "compare-jlha: $tool is not installed (jlha-utils, imagemagick)" >&2
    exit 2
  fi
done

mapfile -t modules < <("$bench" --modules "$program/Board/flash.rom" "$work/modules")

for colours in 256 16; do
  convert rose: -resize '640x480!' -dither FloydSteinberg -colors "$colours" \
    -type Palette -compress None "BMP3:$work/pictures/photo$colours.bmp"
  convert -seed 7 -size 640x480 plasma:fractal -blur 0x1 -dither FloydSteinberg \
    -colors "$colours" -type Palette -compress None "BMP3:$work/pictures/plasma$colours.bmp"
done

cat /usr/share/common-licenses/* > "$work/licenses.txt"
cp /bin/bash "$work/bash.bin"
: > "$work/mixed.bin"
while [ "$(stat -c %s "$work/mixed.bin")" -lt $((8 * 1024 * 1024)) ]; do
  cat "$work/bash.bin" "$work/licenses.txt" "$program"/BmpDir/*.bmp >> "$work/mixed.bin"
done
printf 'x' > "$work/one.bin"

set_files=("$program"/BmpDir/*.bmp "${modules[@]}" "$work"/pictures/*.bmp)
large_files=("$work/licenses.txt" "$work/bash.bin" "$work/mixed.bin")

now() { date +%s%N; }
ms_since() { echo $(( ($(now) - $1) / 1000000 )); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }

# Width and height of a BMP file, "0 0" for anything else.
bmp_size() {
  if [ "$(head -c 2 "$1")" = BM ]; then
    od -An -t d4 -j 18 -N 8 "$1" | awk '{ print $1, ($2 < 0 ? -$2 : $2) }'
  else
    echo "0 0"
  fi
}

start=$(now)
(cd "$work" && rm -f base.lzh && lha c1o5 base.lzh one.bin >/dev/null)
echo "jlha start-up (one-byte file): $(ms_since "$start") ms"
echo

status=0
fail() { echo "compare-jlha: $*" >&2; status=1; }

# One table row per file; adds to the totals named by the first argument.
declare -A total
row() {
  local group="$1" f="$2" name size opt fast jlha opt_ms opt_cpu fast_ms run_opt run_jlha start
  name=$(basename "$f")
  size=$(stat -c %s "$f")
  read -r _ _ opt opt_ms opt_cpu < <("$bench" -r 3 "$f")
  read -r _ _ fast fast_ms _ < <("$bench" -r 3 --fast "$f")
  start=$(now)
  "$bench" -r 1 "$f" >/dev/null
  run_opt=$(ms_since "$start")
  cp "$f" "$work/in.bin"
  start=$(now)
  (cd "$work" && rm -f out.lzh && lha c1o5 out.lzh in.bin >/dev/null)
  run_jlha=$(ms_since "$start")
  jlha=$("$bench" --lzh-packed "$work/out.lzh")
  jlha=$(( jlha < size ? jlha : size ))
  printf '%-22s %9d %9d %9d %9d %7s %7s %8.1f %8.1f %8.1f %8d %8d\n' "$name" "$size" "$opt" "$fast" \
    "$jlha" "$(ratio "$opt" "$fast")" "$(ratio "$opt" "$jlha")" "$opt_ms" "$opt_cpu" "$fast_ms" \
    "$run_opt" "$run_jlha"
  [ "$opt" -le "$fast" ] || fail "$name: the optimal parse is larger than the fast one"
  [ "$opt" -le "$jlha" ] || fail "$name: larger than jlha's"
  if [ "$group" = set ] && [ "$run_opt" -gt "$run_jlha" ]; then
    fail "$name: slower than jlha"
  fi
  if [ "$(bmp_size "$f")" = "640 480" ] && awk -v t="$opt_cpu" 'BEGIN { exit !(t > 150) }'; then
    fail "$name: a 640x480 logo takes the optimal parse ${opt_cpu} ms"
  fi
  total[$group.size]=$(( ${total[$group.size]:-0} + size ))
  total[$group.opt]=$(( ${total[$group.opt]:-0} + opt ))
  total[$group.fast]=$(( ${total[$group.fast]:-0} + fast ))
  total[$group.jlha]=$(( ${total[$group.jlha]:-0} + jlha ))
}

summary() {
  local group="$1" label="$2"
  printf '%-22s %9d %9d %9d %9d %7s %7s\n' "$label" "${total[$group.size]}" "${total[$group.opt]}" \
    "${total[$group.fast]}" "${total[$group.jlha]}" "$(ratio "${total[$group.opt]}" "${total[$group.fast]}")" \
    "$(ratio "${total[$group.opt]}" "${total[$group.jlha]}")"
}

printf '%-22s %9s %9s %9s %9s %7s %7s %8s %8s %8s %8s %8s\n' file size optimal fast jlha opt/fst \
  opt/jlh opt-ms opt-cpu fast-ms run-ms jlha-ms
for f in "${set_files[@]}"; do
  row set "$f"
done
summary set "set total"
echo
for f in "${large_files[@]}"; do
  row large "$f"
done
summary large "larger files"

if awk -v a="${total[set.opt]}" -v b="${total[set.fast]}" 'BEGIN { exit !(a > 0.97 * b) }'; then
  fail "the set's total is above 0.97 of the fast parse's"
fi
exit "$status"
