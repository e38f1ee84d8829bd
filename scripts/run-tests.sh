#!/usr/bin/env bash
# Runs every test tier against a built test tree: the C++ suites (inside a private D-Bus session
# with a real Secret Service), then the browser tests when the page exists.
set -euo pipefail
build=${1:?build folder}
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/with-keyring.sh" ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 900
if [ -x "$root/tests/e2e/run.sh" ]; then
  "$root/tests/e2e/run.sh" "$build"
fi
