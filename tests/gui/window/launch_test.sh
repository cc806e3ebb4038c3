#!/usr/bin/env bash
# The window program started on a project and closed by its normal close:
# its caption as the window system shows it, exit status 0, its
# configuration and recent list written into its program folder, no run
# folder left, not even the one a killed window left there before. On an X
# display (CI runs this under Xvfb) the test waits for the caption, then asks
# the window to close as a window manager does; elsewhere the window closes
# itself (KAVR_QUIT_AFTER_MS) once it has opened the project, which it does
# before it handles any event.
# Usage: launch_test.sh KAVRELIN PROJECT
set -euo pipefail
kavrelin=$1
project=$(realpath "$2")
here=$(dirname "$0")
folder=$(mktemp -d "${TMPDIR:-/tmp}/kavrelin_launch.XXXXXX")
trap 'rm -rf "$folder"' EXIT

on_x=false
[ "${QT_QPA_PLATFORM:-xcb}" = xcb ] && [ -n "${DISPLAY:-}" ] && on_x=true
# On X the bound only ends a window that never shows its caption.
if $on_x; then quit_after=${KAVR_QUIT_AFTER_MS:-120000}; else quit_after=${KAVR_QUIT_AFTER_MS:-0}; fi

mkdir -p "$folder/program/run-k1lled"
echo end >"$folder/program/run-k1lled/kav_run.txt"
KAVR_PROGRAM_FOLDER="$folder/program" KAVR_QUIT_AFTER_MS="$quit_after" "$kavrelin" "$project" &
window=$!
# The caption the window system shows: the window's own, nothing added.
caption=""
while $on_x && [ -z "$caption" ] && kill -0 "$window" 2>/dev/null; do
  shown=$(xwininfo -root -tree 2>/dev/null | grep '"Kavrelin [^"]*\[[^"]*"' | head -1 || true)
  caption=$(grep -o '"Kavrelin [^"]*\[[^"]*"' <<<"$shown" || true)
  [ -n "$caption" ] || sleep 0.05
done
if $on_x && [ -n "$caption" ]; then python3 "$here/close_window.py" "$(grep -o '0x[0-9a-f]*' <<<"$shown" | head -1)"; fi
wait "$window"
if $on_x; then
  [[ "$caption" == '"Kavrelin '* && "$caption" == *"[$project]\"" && "$caption" != *" — "* ]] || {
    echo "window caption: $caption"; exit 1; }
fi
lines=$(wc -l <"$folder/program/Kavrelin.ini")
[ "$lines" -eq 23 ] || { echo "Kavrelin.ini has $lines lines"; exit 1; }
[ "$(head -2 "$folder/program/recent_pro.txt")" = "$(printf '1\n%s' "$project")" ] || {
  echo "recent_pro.txt:"; cat "$folder/program/recent_pro.txt"; exit 1; }
if compgen -G "$folder/program/run-*" >/dev/null; then echo "a run folder was left"; exit 1; fi
echo "kavrelin opened $project and closed normally"
