#!/usr/bin/env bash
# Pictures of the window for the README and docs/: builds the window program
# and starts it on Qt's offscreen platform with a fresh program folder holding
# the example's settings, three times: with the bundled example open, with a batch
# of it, with nothing open. Each start saves one PNG per page shown, per
# settings panel, and of the About box and the unphased-data dialog (with its
# GSP options), when not yet pictured, into docs/screenshots/ (or FOLDER).
# The pictures are never compared by any test.
# Usage: scripts/screenshots.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
pictures=$(realpath -m "${1:-docs/screenshots}")
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target kavrelin -j "$(nproc)"

work=$(mktemp -d "${TMPDIR:-/tmp}/kavrelin_pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/data"
cp examples/two_regions.kzs "$work/program/kav_run.kzs"
cp examples/two_regions.kzp "$work/data/north_and_south.kzp"
cp examples/two_regions.kzp "$work/data/coasts.kzp"
printf '%s\n' north_and_south.kzp coasts.kzp >"$work/data/villages.kzb"
rm -f "$pictures"/*.png
mkdir -p "$pictures"
for file in "$work/data/coasts.kzp" "$work/data/villages.kzb" ""; do
  QT_QPA_PLATFORM=offscreen KAVR_PROGRAM_FOLDER="$work/program" KAVR_SCREENSHOTS="$pictures" \
    "$repo/build/apps/kavrelin" ${file:+"$file"} 2>/dev/null
done
ls "$pictures"
