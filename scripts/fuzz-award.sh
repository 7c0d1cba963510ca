#!/usr/bin/env bash
# Builds the libFuzzer target over the Award image chain walker and the strict -lh5-
# decoder with clang and the address and undefined-behaviour sanitizers, and runs it.
#
#   scripts/fuzz-award.sh [SECONDS] [BUILD_DIR]
#
# SECONDS defaults to 600; BUILD_DIR (default build-fuzz-award) keeps the binaries, the
# corpus and any crash files. Extra libFuzzer options can be given in FUZZ_OPTIONS.
# The run ends with libFuzzer's statistics; a finding stops it with a non-zero status.
set -euo pipefail

seconds="${1:-600}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${2:-$root/build-fuzz-award}"
cxx="${CXX_FUZZ:-clang++-14}"
if ! command -v "$cxx" >/dev/null; then
  cxx=clang++
fi

mkdir -p "$out/corpus" "$out/findings"
src="$root/tools/award"
sources=("$src/lh5.cpp" "$src/awardrom.cpp" "$src/fuzz_award.cpp")
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -I"$src")

"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  "${sources[@]}" -o "$out/award_fuzz"
"$cxx" "${flags[@]}" -DAWARD_FUZZ_SEEDS "${sources[@]}" -o "$out/award_fuzz_seeds"
"$out/award_fuzz_seeds" "$out/corpus"

# shellcheck disable=SC2086
exec "$out/award_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -timeout=30 -print_final_stats=1 -artifact_prefix="$out/findings/" ${FUZZ_OPTIONS:-} \
  "$out/corpus"
