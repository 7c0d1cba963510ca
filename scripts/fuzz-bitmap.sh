#!/usr/bin/env bash
# The bitmap fuzzer: scripts/fuzz.sh bitmap [SECONDS] [more libFuzzer options].
exec "$(dirname "$0")/fuzz.sh" bitmap "$@"
