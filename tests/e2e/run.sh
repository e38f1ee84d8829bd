#!/usr/bin/env bash
# Browser tests of the built page (Chromium against sorvek-harness) and the smoke test of the real
# window under Xvfb. Usage: tests/e2e/run.sh <build folder>
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# The harness reaches the Secret Service of a private session, as the C++ tests do.
if [ -z "${SORVEK_IN_KEYRING:-}" ]; then
  exec "$root/scripts/with-keyring.sh" "$0" "$build"
fi

if [ ! -f "$root/web/dist/index.html" ]; then
  (cd "$root/web" && npm ci --no-audit --no-fund && npm run build)
fi
(cd "$here" && npm ci --no-audit --no-fund --silent)

export SORVEK_HARNESS="$build/tests/harness/sorvek-harness"
export SORVEK_PAGE_DIR="$root/web/dist"
export SORVEK_APP="$build/sorvek"
# Test files run in parallel workers, each its own process with its own harness, port, browser and
# temporary folders; the tests inside one file still run one after another.
jobs=${SORVEK_E2E_JOBS:-$(( $(nproc) / 3 ))}
[ "$jobs" -ge 1 ] || jobs=1
cd "$here"
exec node --test --test-concurrency="$jobs" tests/
