#!/usr/bin/env bash
# Builds the libFuzzer target over the Award image chain walker and the strict -lh5-
# decoder with clang and the address and undefined-behaviour sanitizers, and runs it.
#
#   scripts/fuzz-award.sh [SECONDS] [BUILD_DIR]
#
# SECONDS defaults to 600; BUILD_DIR (default build-fuzz-award) keeps the binaries, the
# corpus and any crash files. The seed corpus is kept in fuzz/award/seeds; to write it
# again, build tools/award/fuzz_award.cpp with -DAWARD_FUZZ_SEEDS (without libFuzzer) and
# run it with that folder. Extra libFuzzer options can be given in FUZZ_OPTIONS.
# The run ends with libFuzzer's statistics; a finding stops it with a non-zero status.
set -euo pipefail

seconds="${1:-600}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${2:-$root/build-fuzz-award}"
cxx="${CXX_FUZZ:-clang++-14}"
if ! command -v "$cxx" >/dev/null; then
  cxx=clang++
fi

mkdir -p "$out/corpus" "$out/findings" "$out/obj"
src="$root/tools/award"
sources=("$src/lh5.cpp" "$src/awardrom.cpp" "$src/fuzz_award.cpp")
flags=(-std=c++20 -O3 -g -fno-omit-frame-pointer -I"$src")
sanitize=(-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)

# The decoder's bit loops and the image searches compare for every byte: tracing those
# comparisons costs most of the time and finds nothing that edge coverage does not, so
# the two library files keep their coverage but not the comparison tracing.
objects=()
for file in "${sources[@]}"; do
  extra=()
  [[ "$file" == */fuzz_award.cpp ]] || extra=(-fno-sanitize-coverage=trace-cmp)
  object="$out/obj/$(basename "$file" .cpp).o"
  "$cxx" "${flags[@]}" "${sanitize[@]}" "${extra[@]}" -c "$file" -o "$object"
  objects+=("$object")
done
"$cxx" "${sanitize[@]}" "${objects[@]}" -o "$out/award_fuzz"

# shellcheck disable=SC2086
exec "$out/award_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -timeout=30 -print_final_stats=1 -artifact_prefix="$out/findings/" ${FUZZ_OPTIONS:-} \
  "$out/corpus" "$root/fuzz/award/seeds"
