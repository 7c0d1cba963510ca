#!/usr/bin/env bash
# Builds the AWBM and chip-logo fuzzer with clang (libFuzzer, address and undefined-behaviour
# sanitizers) and runs it from the seed corpus kept in fuzz/awbm/seeds.
#
#   scripts/fuzz-awbm.sh [SECONDS] [more libFuzzer options]
#
# SECONDS defaults to 600. The build goes to $FUZZ_BUILD_DIR (default build-fuzz-awbm in
# the source tree); the growing corpus stays in its corpus/ folder between runs, and any
# crashing input is written to its findings/ folder, never into the source tree. To write
# the seed corpus again, configure fuzz/awbm with -DAWBM_FUZZ_SEEDS=ON and run the program
# it builds with that folder. The run ends with libFuzzer's statistics; a finding stops it
# with a non-zero status.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
shift || true
build="${FUZZ_BUILD_DIR:-$root/build-fuzz-awbm}"

CC=clang CXX=clang++ cmake -S "$root/fuzz/awbm" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice cmake --build "$build" -j2

mkdir -p "$build/corpus" "$build/findings"
cd "$build"
# Logo-sized pictures (640 x 464 at 4 bits) are about 145 KiB.
exec nice "$build/awbm_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/findings/" -max_len=160000 -timeout=10 -rss_limit_mb=2048 "$@" \
    "$build/corpus" "$root/fuzz/awbm/seeds"
