#!/usr/bin/env bash
# Installs what is missing, builds the window program into build/ and starts
# it, on FILE (a project ".kzp" or batch ".kzb") when one is given.
# Usage: scripts/window.sh [FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
file=""
if [ $# -gt 0 ]; then file=$(realpath "$1"); fi
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target kavrelin -j "$(nproc)"
if [ -n "$file" ]; then exec "$repo/build/apps/kavrelin" "$file"; fi
exec "$repo/build/apps/kavrelin"
