#!/usr/bin/env bash
# The first command to try: installs what is missing, builds the core program,
# runs it on the bundled example project (examples/two_regions.kzp, four DNA
# samples in two groups, with its settings two_regions.kzs) in a fresh
# temporary program folder, and prints the paths of its log and of its result
# page with the navigation tree (the frame page "_main.htm" around the page).
# Usage: scripts/example.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
bash scripts/install-deps.sh
build=${1:-build}
case $build in /*) kavrcore=$build/apps/kavrcore ;; *) kavrcore=$repo/$build/apps/kavrcore ;; esac
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target kavrcore -j "$(nproc)"

folder=$(mktemp -d "${TMPDIR:-/tmp}/kavrelin_example.XXXXXX")
cp examples/two_regions.kzp examples/two_regions.kzs "$folder/"
# Run file: core folder, mode (each project with its own associated settings
# file), then the project with its append and keep-null-distributions flags.
printf '%s\n' "$folder/" use_ass_settings "$folder/two_regions.kzp" 0 0 end >"$folder/kav_run.txt"

cd "$folder"
"$kavrcore" "$folder"
echo "Log:         $folder/two_regions.res/Kavrelin_log.txt"
echo "Result page: $folder/two_regions.res/two_regions_main.htm"
