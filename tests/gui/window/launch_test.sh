#!/usr/bin/env bash
# The window program started on a project and closed by its normal close
# (KAVR_QUIT_AFTER_MS): its caption as the window system shows it, exit
# status 0, its configuration and recent list
# written into its program folder, no run folder left, not even the one a
# killed window left there before.
# Usage: launch_test.sh KAVRELIN PROJECT
set -euo pipefail
kavrelin=$1
project=$(realpath "$2")
folder=$(mktemp -d "${TMPDIR:-/tmp}/kavrelin_launch.XXXXXX")
trap 'rm -rf "$folder"' EXIT

mkdir -p "$folder/program/run-k1lled"
echo end >"$folder/program/run-k1lled/kav_run.txt"
KAVR_PROGRAM_FOLDER="$folder/program" KAVR_QUIT_AFTER_MS="${KAVR_QUIT_AFTER_MS:-3000}" "$kavrelin" "$project" &
window=$!
# On an X display (CI runs this under Xvfb), the caption the window system
# shows: the window's own, nothing added.
on_x=false
[ "${QT_QPA_PLATFORM:-xcb}" = xcb ] && [ -n "${DISPLAY:-}" ] && on_x=true
caption=""
while $on_x && [ -z "$caption" ] && kill -0 "$window" 2>/dev/null; do
  caption=$(xwininfo -root -tree 2>/dev/null | grep -o '"Kavrelin [^"]*\[[^"]*"' | head -1 || true)
  sleep 0.05
done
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
