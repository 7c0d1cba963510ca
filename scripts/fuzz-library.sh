#!/usr/bin/env bash
# The library fuzzer: scripts/fuzz.sh library [SECONDS] [more libFuzzer options].
exec "$(dirname "$0")/fuzz.sh" library "$@"
