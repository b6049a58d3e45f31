#!/usr/bin/env bash
# Runs the page test in a real browser: installs the pinned playwright-core into NPM_DIR
# (again only when the lock file changes) and drives Debian's chromium with it.
# Exit status 77 (skipped) when node or the npm packages cannot be had.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
npm_dir=$1
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "SKIP: node and npm are not installed (scripts/install-deps.sh installs them)"
  exit 77
fi
if [ ! -f "$npm_dir/node_modules/playwright-core/package.json" ] || ! cmp -s "$here/package-lock.json" "$npm_dir/package-lock.json"; then
  mkdir -p "$npm_dir"
  cp "$here/package.json" "$here/package-lock.json" "$npm_dir/"
  if ! (cd "$npm_dir" && npm ci --no-audit --no-fund --silent); then
    rm -f "$npm_dir/package-lock.json"
    echo "SKIP: npm ci of playwright-core failed (no registry?)"
    exit 77
  fi
fi
export SM_NODE_MODULES="$npm_dir/node_modules"
exec node "$here/page_test.mjs"
