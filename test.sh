#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test.
#
#   ./test.sh        the ci preset (warnings are errors), then every fuzz target built with
#                    clang and libFuzzer and run for a few seconds from its seeds
#   ./test.sh asan   the asan preset: the address and undefined-behaviour sanitizers; any
#                    report ends the test that caused it with a failure
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-ci}"
./scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
if [[ "$preset" == asan ]]; then
  # A report is an error: the process ends with a failing status at the first one.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
fi
ctest --preset "$preset" -j"$(nproc)" --timeout 300
if [[ "$preset" == ci ]]; then
  FUZZ_BUILD_DIR=build/fuzz ./scripts/fuzz.sh --smoke "${FUZZ_SMOKE_SECONDS:-5}"
fi
