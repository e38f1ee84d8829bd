#!/usr/bin/env bash
# The crash driver against a built test tree: kills the harness N times (default 20) on real
# encrypted libraries in the Secret Service of a private session.
# Usage: tests/crash/run.sh <build folder> [kills] [seed]; SORVEK_CRASH_LANES libraries side by side
# (default 4).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
kills=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ -z "${SORVEK_IN_KEYRING:-}" ]; then
  exec "$root/scripts/with-keyring.sh" "$0" "$@"
fi
if [ ! -f "$root/web/dist/index.html" ]; then
  (cd "$root/web" && npm ci --no-audit --no-fund && npm run build)
fi
export SORVEK_HARNESS="$build/tests/harness/sorvek-harness"
export SORVEK_CRASH_INSPECT="$build/tests/crash/sorvek-crash-inspect"
export SORVEK_PAGE_DIR="$root/web/dist"
exec node "$here/driver.mjs" --kills "$kills" --lanes "${SORVEK_CRASH_LANES:-4}" ${3:+--seed "$3"}
