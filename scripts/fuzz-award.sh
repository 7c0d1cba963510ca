#!/usr/bin/env bash
# The award fuzzer: scripts/fuzz.sh award [SECONDS] [more libFuzzer options].
exec "$(dirname "$0")/fuzz.sh" award "$@"
