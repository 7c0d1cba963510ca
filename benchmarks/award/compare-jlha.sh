#!/usr/bin/env bash
# Compares the -lh5- encoder with Debian's jlha-utils (`lha c1o5`) on the sample logos,
# the simulated board's image and a few larger files: compressed size and time, as
# ratios ours / jlha. Exits 1 when ours is larger or slower on any file.
#
#   benchmarks/award/compare-jlha.sh BUILD_DIR [WORK_DIR]
#
# BUILD_DIR is a build configured with -DBOOTCREST_BUILD_BENCHMARKS=ON (best in Release)
# and built with the targets award_lh5_bench, award_flash_rom and award_sample_logos.
# Times are wall-clock times of one process per file, start-up included for both (jlha
# runs on a Java VM; its start-up alone is shown as a baseline).
set -euo pipefail

build="${1:?usage: compare-jlha.sh BUILD_DIR [WORK_DIR]}"
bench="$build/benchmarks/award/award_lh5_bench"
program="$build/Bootcrest"
work="${2:-$(mktemp -d)}"
mkdir -p "$work"

if ! command -v lha >/dev/null; then
  echo "compare-jlha: lha (jlha-utils) is not installed" >&2
  exit 2
fi

# Larger inputs: text, a program binary, and an 8 MiB mixture.
cat /usr/share/common-licenses/* > "$work/licenses.txt"
cp /bin/bash "$work/bash.bin"
: > "$work/mixed.bin"
while [ "$(stat -c %s "$work/mixed.bin")" -lt $((8 * 1024 * 1024)) ]; do
  cat "$work/bash.bin" "$work/licenses.txt" "$program"/BmpDir/*.bmp >> "$work/mixed.bin"
done
printf 'x' > "$work/one.bin"

now() { date +%s%N; }

files=("$program"/BmpDir/*.bmp "$program/Board/flash.rom" "$work/licenses.txt" "$work/bash.bin" "$work/mixed.bin")

start=$(now)
(cd "$work" && rm -f base.lzh && lha c1o5 base.lzh one.bin >/dev/null)
baseline=$(( ($(now) - start) / 1000000 ))
echo "jlha start-up (one-byte file): ${baseline} ms"
echo

printf '%-18s %10s %10s %10s %7s %9s %9s %9s %7s\n' file size ours jlha size-r ours-ms jlha-ms encode-ms time-r
status=0
total_ours=0; total_jlha=0; total_tours=0; total_tjlha=0
for f in "${files[@]}"; do
  name=$(basename "$f")
  size=$(stat -c %s "$f")
  start=$(now)
  read -r _ _ ours encode < <("$bench" -r 1 "$f")
  tours=$(( ($(now) - start) / 1000000 ))
  read -r _ _ _ encode < <("$bench" -r 3 "$f")
  cp "$f" "$work/in.bin"
  start=$(now)
  (cd "$work" && rm -f out.lzh && lha c1o5 out.lzh in.bin >/dev/null)
  tjlha=$(( ($(now) - start) / 1000000 ))
  jlha=$("$bench" --lzh-packed "$work/out.lzh")
  sizer=$(awk -v a="$ours" -v b="$jlha" 'BEGIN { printf "%.4f", a / b }')
  timer=$(awk -v a="$tours" -v b="$tjlha" 'BEGIN { printf "%.4f", (a < 1 ? 1 : a) / b }')
  printf '%-18s %10d %10d %10d %7s %9d %9d %9.1f %7s\n' "$name" "$size" "$ours" "$jlha" "$sizer" "$tours" "$tjlha" "$encode" "$timer"
  if [ "$ours" -gt "$jlha" ] || [ "$tours" -gt "$tjlha" ]; then
    status=1
  fi
  total_ours=$((total_ours + ours)); total_jlha=$((total_jlha + jlha))
  total_tours=$((total_tours + tours)); total_tjlha=$((total_tjlha + tjlha))
done
echo
awk -v a="$total_ours" -v b="$total_jlha" -v c="$total_tours" -v d="$total_tjlha" \
  'BEGIN { printf "all files: size ratio %.4f, time ratio %.4f\n", a / b, c / d }'
[ "$status" -eq 0 ] || echo "ours is larger or slower on at least one file" >&2
exit "$status"
