#!/usr/bin/env bash
# Installs a folder's Node packages as its lock file records them, unless the same lock was already
# installed by the same Node.js: node_modules/.lock-stamp holds the lock's digest and Node's version, and is
# written only after npm succeeded (npm leaves out optional packages whose engines refuse the running Node,
# so another Node needs its own install).
#
#   scripts/npm_install.sh DIR ci|install
#
# First checks the running Node against the lock's own "engines" (the form ">=X.Y[.Z]") and stops with one
# line saying what to do when it is older. npm's warnings and errors are shown as npm prints them.
set -euo pipefail
dir=$1 mode=$2
cd "$(dirname "$0")/../$dir"

command -v node >/dev/null 2>&1 ||
  { echo "setup: no node on PATH: install Debian's nodejs and npm (sudo apt install nodejs npm)" >&2; exit 1; }
command -v npm >/dev/null 2>&1 ||
  { echo "setup: no npm on PATH: install Debian's npm (sudo apt install npm)" >&2; exit 1; }
node_version=$(node --version)
wanted=$(node -p 'const root = require("./package-lock.json").packages[""]; (root.engines || {}).node || ""')
if [ -n "$wanted" ]; then
  [[ $wanted =~ ^\>=\ *([0-9]+(\.[0-9]+)*)$ ]] ||
    { echo "setup: $dir/package-lock.json asks for Node '$wanted', a form this script cannot check" >&2; exit 1; }
  minimum=${BASH_REMATCH[1]}
  if [ "$(printf '%s\n%s\n' "$minimum" "${node_version#v}" | sort -V | head -n1)" != "$minimum" ]; then
    echo "setup: $dir needs Node.js $minimum or later and $(command -v node) is $node_version: install Debian 12's nodejs and npm (sudo apt install nodejs npm) or put a newer node first on PATH" >&2
    exit 1
  fi
fi

stamp=node_modules/.lock-stamp
want_stamp="$(sha256sum package-lock.json | cut -d' ' -f1) node $node_version"
if [ "$(cat "$stamp" 2>/dev/null)" != "$want_stamp" ]; then
  rm -f "$stamp"
  npm "$mode" --no-audit --no-fund
  echo "$want_stamp" >"$stamp"
fi
