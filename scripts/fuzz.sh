#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs them from their seed corpora.
#
#   scripts/fuzz.sh TARGET [SECONDS] [more libFuzzer options]
#       runs one target (award, awbm, bitmap or library) for SECONDS (default 600); its
#       growing corpus stays in BUILD/corpus-TARGET between runs
#   scripts/fuzz.sh --smoke [SECONDS]
#       builds every target and runs each for SECONDS (default 5) from its seeds alone, in a
#       scratch corpus: what ./test.sh does, so that none stops building or working unseen
#
# The build goes to $FUZZ_BUILD_DIR (default build-fuzz in the source tree). An input that
# crashes a target, leaks or breaks one of its rules is written to BUILD/findings/ (never
# into the source tree) and ends the run with a non-zero status; keep it as a seed or a
# test. Each run ends with libFuzzer's statistics (execs_per_sec among them).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${FUZZ_BUILD_DIR:-$root/build-fuzz}")"
mode="${1:?usage: scripts/fuzz.sh TARGET|--smoke [SECONDS] [libFuzzer options]}"
shift

mkdir -p "$build/findings"
if ! CC=clang CXX="${CXX_FUZZ:-clang++}" cmake -S "$root/fuzz" -B "$build" >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  exit 1
fi

# What each target's inputs may be: a logo-sized AWBM picture (640 x 464 at 4 bits) is about
# 145 KiB; link files and RATE.TXT are small.
options() {
  case "$1" in
    award) echo "-max_len=65536 -timeout=30" ;;
    awbm) echo "-max_len=160000 -timeout=10" ;;
    bitmap) echo "-max_len=65536 -timeout=10" ;;
    library) echo "-max_len=8192 -timeout=10" ;;
    *) echo "unknown fuzz target: $1 (award, awbm, bitmap or library)" >&2; return 1 ;;
  esac
}

if [[ "$mode" == --smoke ]]; then
  seconds="${1:-5}"
  nice cmake --build "$build" -j"$(nproc)"
  for target in award awbm bitmap library; do
    scratch="$(mktemp -d)"
    echo "fuzz: $target for ${seconds}s"
    # shellcheck disable=SC2046
    if ! (cd "$scratch" && nice "$build/${target}_fuzzer" $(options "$target") -max_total_time="$seconds" \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/" \
            "$scratch" "$root/fuzz/$target/seeds" >"$build/$target.log" 2>&1); then
      cat "$build/$target.log" >&2
      rm -rf "$scratch"
      echo "fuzz: $target found a fault; the input is in $build/findings/" >&2
      exit 1
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$build/$target.log" | sed "s/^/  /"
    rm -rf "$scratch"
  done
  exit 0
fi

target="$mode"
flags="$(options "$target")"
seconds="${1:-600}"
shift || true
nice cmake --build "$build" --target "${target}_fuzzer" -j2
mkdir -p "$build/corpus-$target"
cd "$build"
# shellcheck disable=SC2086
exec nice "$build/${target}_fuzzer" $flags -max_total_time="$seconds" -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/" "$@" \
    "$build/corpus-$target" "$root/fuzz/$target/seeds"
