#!/usr/bin/env bash
# The awbm fuzzer: scripts/fuzz.sh awbm [SECONDS] [more libFuzzer options].
exec "$(dirname "$0")/fuzz.sh" awbm "$@"
