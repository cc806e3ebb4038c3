#!/usr/bin/env bash
# scripts/window.sh called from a data folder, with a stub in place of the
# build: the window starts in that folder, FILE taken relative to it (also
# "../x" and an absolute path), and without FILE it gets no argument.
set -u
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAILED: $*"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kavr_window_sh.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A checkout of the script alone: the installer, cmake and the window are stubs.
mkdir -p "$work/checkout/scripts" "$work/checkout/build/apps" "$work/bin" "$work/data/sub"
cp "$here/../../scripts/window.sh" "$work/checkout/scripts/"
echo 'exit 0' >"$work/checkout/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
printf '#!/bin/sh\npwd -P >"%s/seen"\nfor a in "$@"; do echo "arg $a"; done >>"%s/seen"\n' "$work" "$work" \
  >"$work/checkout/build/apps/kavrelin"
chmod +x "$work/bin/cmake" "$work/checkout/build/apps/kavrelin"

started() {  # FOLDER [FILE]: what the window saw when the script was called from FOLDER
  local folder=$1
  shift
  rm -f "$work/seen"
  (cd "$folder" && PATH="$work/bin:$PATH" bash "$work/checkout/scripts/window.sh" "$@" >/dev/null) ||
    fail "window.sh $* from $folder failed"
  cat "$work/seen"
}

data=$(cd "$work/data" && pwd -P)
[ "$(started "$work/data" two_regions.kzp)" = "$(printf '%s\narg %s' "$data" "$data/two_regions.kzp")" ] ||
  fail "relative FILE: $(cat "$work/seen")"
[ "$(started "$work/data/sub" ../batch.kzb)" = "$(printf '%s\narg %s' "$data/sub" "$data/batch.kzb")" ] ||
  fail "FILE in the parent folder: $(cat "$work/seen")"
[ "$(started "$work/data/sub" /elsewhere/p.kzp)" = "$(printf '%s\narg %s' "$data/sub" /elsewhere/p.kzp)" ] ||
  fail "absolute FILE: $(cat "$work/seen")"
[ "$(started "$work/data")" = "$data" ] || fail "no FILE: $(cat "$work/seen")"
echo "ok"
