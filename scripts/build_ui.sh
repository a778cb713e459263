#!/usr/bin/env bash
# The interface's production build into ui/dist, with its packages exactly as locked (the same stamp
# as scripts/setup, so an unchanged lock file never reinstalls).
set -euo pipefail
cd "$(dirname "$0")/../ui"
if ! cmp -s package-lock.json node_modules/.lock-stamp 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.lock-stamp
fi
npm run build
