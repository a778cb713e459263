#!/usr/bin/env bash
# The program's faces as the user runs them, on a fresh data folder: `tallowmere invoke NAME [JSON]`,
# `tallowmere --serve` and `tallowmere` without a display.
set -u
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export TALLOWMERE_DATA_DIR="$dir/data" XDG_CONFIG_HOME="$dir/config"
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$program" invoke get_all_settings 2>"$dir/err"); rc=$?
[ $rc -eq 0 ] || fail "get_all_settings exit $rc: $(cat "$dir/err")"
[[ $out == \{*\} ]] || fail "get_all_settings printed '$out'"

out=$("$program" invoke Get_deck '{}' 2>"$dir/err"); rc=$?
[ $rc -eq 1 ] || fail "Get_deck exit $rc"
[ -z "$out" ] || fail "Get_deck printed '$out' on stdout"
grep -qx "Command Get_deck not found" "$dir/err" || fail "Get_deck stderr: $(cat "$dir/err")"

out=$("$program" invoke plugin:app\|version 2>/dev/null); rc=$?
[ $rc -eq 0 ] && [ "$out" = '"0.7.2"' ] || fail "version: exit $rc, '$out'"
out=$("$program" --version 2>/dev/null); rc=$?
[ $rc -eq 0 ] && [ "$out" = 'tallowmere 0.7.2' ] || fail "--version: exit $rc, '$out'"

"$program" invoke get_setting '{not json' >/dev/null 2>&1 && fail "malformed JSON arguments accepted"

out=$("$program" invoke get_setting '{"key": 7}' 2>"$dir/err"); rc=$?
[ $rc -eq 1 ] || fail "mistyped argument exit $rc"
grep -q "^invalid args \`key\` for command \`get_setting\`" "$dir/err" || fail "mistyped argument stderr: $(cat "$dir/err")"

# A start-up failure: a database file that is not a database.
mkdir -p "$dir/broken" && echo "not a database, just text that is long enough to be a header" > "$dir/broken/tallowmere.db"
TALLOWMERE_DATA_DIR="$dir/broken" "$program" invoke get_all_settings >/dev/null 2>"$dir/err" && fail "broken database accepted"
grep -q "^Failed to setup app: database init failed: database error: " "$dir/err" || fail "broken database stderr: $(cat "$dir/err")"
# The loopback face announces itself with exactly one line; without a display the bare program serves.
serve_line() {
  coproc SERVER { exec "$@" 2>/dev/null; }
  local line=""
  read -r -t 60 line <&"${SERVER[0]}" || true
  kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null
  echo "$line"
}
pattern='^Serving on http://127\.0\.0\.1:[0-9]+/\?token=[0-9a-f]{64}$'
line=$(serve_line "$program" --serve --port 0 --test-shell)
[[ $line =~ $pattern ]] || fail "--serve printed '$line'"
line=$(serve_line env -u DISPLAY -u WAYLAND_DISPLAY "$program")
[[ $line =~ $pattern ]] || fail "bare program without display printed '$line'"
"$program" --bogus >/dev/null 2>&1; [ $? -eq 2 ] || fail "unknown option not refused"
echo ok
