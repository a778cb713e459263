#!/usr/bin/env bash
# The interface's production build into ui/dist, with its packages exactly as locked (scripts/npm_install.sh,
# the same stamp as scripts/setup, so an unchanged lock file under the same Node never reinstalls).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/npm_install.sh ui ci
cd ui
npm run build
