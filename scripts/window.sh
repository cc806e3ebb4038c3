#!/usr/bin/env bash
# Installs what is missing, builds the window program into the checkout's
# build/ and starts it in the folder it is called from, on FILE (a project
# ".kzp" or batch ".kzb", relative to that folder) when one is given. That
# folder is the runs' current folder, where they write "randseed.txt" (and,
# when asked for, "ssdefs.txt", "ssOutput.txt", "glob_res.xl").
# Usage: scripts/window.sh [FILE]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
file=""
if [ $# -gt 0 ]; then file=$(realpath -m -- "$1"); fi
bash "$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$repo/build" -G Ninja >/dev/null
cmake --build "$repo/build" --target kavrelin -j "$(nproc)"
exec "$repo/build/apps/kavrelin" ${file:+"$file"}
