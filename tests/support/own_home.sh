#!/usr/bin/env bash
# Runs a command with a HOME and XDG folders of its own, empty at its start and
# removed after it, so that what Qt, GLib's settings store (dconf) and a
# browser keep for the user (QtProject.conf, caches, crash reports) stays out
# of the user's HOME. The window's tests and launch checks and the headless
# browser of the result-page tests run through it. Its exit status is the
# command's.
# Usage: own_home.sh COMMAND [ARGUMENT...]
set -uo pipefail
home=$(mktemp -d "${TMPDIR:-/tmp}/kavr_home.XXXXXX") || exit 125
trap 'rm -rf "$home"' EXIT
mkdir -m 0700 "$home/runtime" || exit 125
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share \
  XDG_STATE_HOME=$home/.local/state XDG_RUNTIME_DIR=$home/runtime
"$@"
