#!/usr/bin/env bash
# Builds the logo library fuzzer with clang (libFuzzer, address and undefined-behaviour
# sanitizers), writes a few seeds and runs it.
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

# Seeds: rate texts, and link files that name the scratch folder's bitmaps.
seeds="$build/seeds"
mkdir -p "$seeds" "$build/corpus"
printf '\0Rate: 23.45 %%' >"$seeds/rate"
printf '\x02=.5' >"$seeds/rate-point"
printf '\x0412.3.4' >"$seeds/rate-points"
python3 - "$seeds" <<'PY'
import struct, sys
def record(name, path, t=0, bits=8, w=640, h=480, size=71577):
    r = bytearray(356)
    r[0:len(name)] = name
    r[32:32 + len(path)] = path
    struct.pack_into('<QQiiiii', r, 320, t, t, bits, w, h, size, 0)
    return bytes(r)
def files(*entries):
    out = bytearray([1, len(entries)])
    for name, content in entries:
        out += bytes([len(name), len(content) & 0xFF, len(content) >> 8]) + name + content
    return bytes(out)
with open(sys.argv[1] + '/store-dups', 'wb') as f:
    f.write(files((b'a', record(b'a', b'./BmpDir/a.bmp')), (b'b', record(b'a', b'./BmpDir/a.bmp')),
                  (b'c', record(b'b', b'./BmpDir/../b.bmp'))))
with open(sys.argv[1] + '/store-short', 'wb') as f:
    f.write(files((b'01064140709', b''), (b'x' * 40, record(b'n' * 31, b'/' + b'p' * 255)[:100])))
PY

cd "$build"
exec nice "$build/library_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/corpus/" -max_len=8192 -timeout=10 -rss_limit_mb=2048 "$@" \
    "$build/corpus" "$seeds"
