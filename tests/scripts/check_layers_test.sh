#!/usr/bin/env bash
# The layer check passes a tree whose includes go down, in quotes or angle
# brackets, and fails one with an include upwards (in angle brackets too),
# Qt in the core and a folder of no layer, naming each.
set -u
here=$(cd "$(dirname "$0")" && pwd)
check="$here/../../scripts/check-layers.sh"
data="$here/../data/layers"
fail() { echo "FAILED: $*"; exit 1; }

out=$(bash "$check" "$data/good") || fail "good tree refused: $out"

out=$(bash "$check" "$data/bad") && fail "bad tree accepted: $out"
expected='src/elsewhere/lost.cpp: folder is in no layer
src/foundation/lexer.cpp:2: includes "project/project.h", a layer above its own
src/foundation/paths.cpp:4: includes <gui/window/main_form.h>, a layer above its own
src/popstats/stats.cpp:1: the core includes Qt (QWidget)'
[ "$out" = "$expected" ] || fail "unexpected report:
$out"
echo "ok"
