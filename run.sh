#!/usr/bin/env bash
# Installs what is missing, builds the program directory (build/release/Bootcrest) and
# starts the program from it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset release -DBOOTCREST_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j"$(nproc)"
program=build/release/Bootcrest/bootcrest
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found. Start the program under a virtual X server with:"
  echo "  xvfb-run -a -s '-screen 0 1280x1024x24' $program"
  exit 1
fi
exec "$program" "$@"
