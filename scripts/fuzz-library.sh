#!/usr/bin/env bash
# Builds the logo library fuzzer with clang (libFuzzer, address and undefined-behaviour
# sanitizers) and runs it from the seed corpus kept in fuzz/library/seeds (written by
# fuzz/library/make-seeds.py).
#
#   scripts/fuzz-library.sh [SECONDS] [more libFuzzer options]
#
# SECONDS defaults to 600. The build goes to $FUZZ_BUILD_DIR (default build-fuzz-library in
# the source tree); the growing corpus stays in its corpus/ folder between runs, and any
# crashing input is written there as crash-*.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
shift || true
build="${FUZZ_BUILD_DIR:-$root/build-fuzz-library}"

CC=clang CXX=clang++ cmake -S "$root/fuzz/library" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice cmake --build "$build" -j2

mkdir -p "$build/corpus"

cd "$build"
exec nice "$build/library_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/corpus/" -max_len=8192 -timeout=10 -rss_limit_mb=2048 "$@" \
    "$build/corpus" "$root/fuzz/library/seeds"
