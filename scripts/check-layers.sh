#!/usr/bin/env bash
# Fails, naming the file and the include, when a source file includes a header
# of a layer above its own, or when the core includes Qt. A header of the
# project's own is one named from a layer's folder ("project/project.h"),
# in quotes or in angle brackets alike.
# Usage: scripts/check-layers.sh [ROOT]   (ROOT holds src/ and apps/; default: the checkout)
set -uo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root" || exit 2

# The layers from the bottom up; a file may include its own layer and those below.
# Folders on one line are one layer.
layers=(
  "foundation platform/core"   # text, arrays, matrices, message log, lexer, numerics
  "settings"                   # calculation settings, settings file, progress and stop
  "project"                    # the project's data and its readers
  "output"                     # result pages, tree, citations, batch summaries
  "popstats"                   # statistics of one sample
  "phase amova"                # haplotype frequencies, phase, LD, HW; AMOVA engine
  "samplepass summary structure"  # per-sample pass, summaries, genetic structure
  "convert"                    # file conversion
  "run"                        # the run driver
  "platform/qt gui"            # the window and its toolkit layer
)
core_top=8   # layers 0..8 are the core: no Qt

level_of() {  # folder of a path relative to src/ -> layer number in `level`, or -1
  local path=$1 i folder
  for i in "${!layers[@]}"; do
    for folder in ${layers[$i]}; do
      case "$path" in "$folder"/*) level=$i; return ;; esac
    done
  done
  level=-1
}

# The first folders of the layers ("platform" of "platform/core"): a header
# in angle brackets under one of them is the project's, any other a library's.
declare -A own_top=()
for layer in "${layers[@]}"; do
  for folder in $layer; do own_top[${folder%%/*}]=1; done
done

status=0
while IFS= read -r file; do
  if [[ $file == src/* ]]; then
    level_of "${file#src/}"; own=$level
    if (( own < 0 )); then echo "$file: folder is in no layer"; status=1; continue; fi
  else  # apps/: the core program sits on the run driver, the window program on the window
    case "$file" in apps/kavrelin*) own=9 ;; *) own=$core_top ;; esac
  fi
  while IFS= read -r line; do
    num=${line%%:*}; inc=${line#*:}
    target=
    if [[ $inc =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target=${BASH_REMATCH[1]} shown="\"${BASH_REMATCH[1]}\""
      [[ $target == */* ]] || continue   # a header beside the file
    elif [[ $inc =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^/\>]+)/([^\>]*)\> ]] &&
         [[ -n ${own_top[${BASH_REMATCH[1]}]:-} ]]; then
      target=${BASH_REMATCH[1]}/${BASH_REMATCH[2]} shown="<$target>"
    fi
    if [[ -n $target ]]; then
      level_of "$target"
      if (( level < 0 )); then
        echo "$file:$num: includes $shown of no layer"; status=1
      elif (( level > own )); then
        echo "$file:$num: includes $shown, a layer above its own"; status=1
      fi
    elif (( own <= core_top )) && [[ $inc =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]*|qt[A-Za-z]*)[/\>] ]]; then
      echo "$file:$num: the core includes Qt (${BASH_REMATCH[1]})"; status=1
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file")
done < <(find src apps -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)

(( status == 0 )) && echo "layers: every include goes down or sideways"
exit $status
