#!/usr/bin/env bash
# Runs two builds of kavrcore over every project of tests/data and examples and compares everything they write:
# each project run twice (with its own settings, or the defaults where it has none; then with every analysis
# selected and short chains and permutation counts), then converted into each of the five foreign formats. Each
# build works in its own copy of the project's folder; afterwards every file of the two copies (pages, logs,
# summaries, targets), and each run's standard output, standard error and exit status, must be equal once the
# times, dates and folder names are masked. Prints the number of runs and conversions and every difference.
# Not a test: a check run by hand after a change meant to keep every output, from the repository root.
# Usage: bench/outputs_side_by_side.sh OLDER_KAVRCORE [KAVRCORE]   (default: build-release/apps/kavrcore)
#   KAVR_OUTPUTS_FILTER: a grep pattern that chooses among the projects' paths (default: all of them);
#   KAVR_OUTPUTS_SKIP: one that leaves projects out (projects/faults/gene_copies_at_limit, a billion gene copies,
#   takes minutes a run with every analysis)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
older=$(realpath "$1")
newer=$(realpath "${2:-$root/build-release/apps/kavrcore}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every analysis, with chains and permutations short enough for 200 small projects.
sed -e 's/^TaskNumber=.*/TaskNumber=131071/' \
  -e 's/^\(MarkovChainStepsHW\|MarkovChainStepsLD\|NumPermutPopDiff\)=.*/\1=2000/' \
  -e 's/^\(MarkovChainDememorisationStepsHW\|MarkovChainDememorisationStepsLD\|NumDememoPopDiff\)=.*/\1=200/' \
  -e 's/^\(NumPermutationsAMOVA\|NumPermutationsFST\|NumPermMantel\|NumBootExpDem\)=.*/\1=50/' \
  -e 's/^\(NumIterationsNeutralityTests\|NumSimulFuTest\|GibbsNumSamples\)=.*/\1=50/' \
  -e 's/^\(GibbsBurnIn\|MaximumNumOfIterationsEM\)=.*/\1=200/' \
  -e 's/^InitialConditionsEM=.*/InitialConditionsEM=3/' \
  -e 's/^\(MakeHWExactTest\|MakeExactTestLD\|HaplAMOVA\|LocByLocAMOVA\|PopSpecificFST\|PopSpecificFIS\)=.*/\1=1/' \
  "$root/examples/two_regions.kzs" >"$work/every.kzs"

source "$root/bench/mask_times.sh"

# run SIDE KAVRCORE NAME LINES...: writes the run file and runs the build in its copy, keeping what it says.
run() {
  local side=$1 program=$2 name=$3
  shift 3
  printf '%s\n' "$work/$side/core/" "$@" >"$work/$side/core/kav_run.txt"
  (cd "$work/$side/core" && KAVR_SEED=4242 timeout 600 "$program" "$work/$side/core/" \
    >"$work/$side/out/$name.stdout" 2>"$work/$side/out/$name.stderr"
  echo "status $?" >"$work/$side/out/$name.status")
}

runs=0
conversions=0
differences=0
mapfile -t projects < <(cd "$root" && find tests/data examples -name '*.kzp' | sort | grep -e "${KAVR_OUTPUTS_FILTER:-.}" |
  grep -v -e "${KAVR_OUTPUTS_SKIP:-^$}")
for project in "${projects[@]}"; do
  folder=$(dirname "$project")
  name=$(basename "$project" .kzp)
  for side in a b; do
    rm -rf "${work:?}/$side"
    mkdir -p "$work/$side/core" "$work/$side/out"
    cp -r "$root/$folder/." "$work/$side/data"
    program=$older
    [ "$side" = b ] && program=$newer
    p=$work/$side/data/$name.kzp
    run "$side" "$program" own use_ass_settings "$p" 0 0 end
    run "$side" "$program" every use_spe_settings "$work/every.kzs" "$p" 0 0 end
    for format in Genepop Phylip Mega Biosys Quenzal; do
      run "$side" "$program" "to_$format" translate Kavrelin "$format" "$p" "$work/$side/data/$name.to_$format"
    done
  done
  runs=$((runs + 2))
  conversions=$((conversions + 5))
  while IFS= read -r -d '' file; do
    relative=${file#"$work/a/"}
    other=$work/b/$relative
    if [ ! -e "$other" ]; then
      echo "$project: $relative only in the older build's output"
      differences=$((differences + 1))
    elif ! cmp -s "$file" "$other" && ! cmp -s <(mask "$file") <(mask "$other"); then
      echo "$project: $relative differs"
      diff <(mask "$file") <(mask "$other") | head -5
      differences=$((differences + 1))
    fi
  done < <(find "$work/a" -type f ! -name kav_run.txt ! -name randseed.txt -print0)
  while IFS= read -r -d '' file; do
    relative=${file#"$work/b/"}
    [ -e "$work/a/$relative" ] || {
      echo "$project: $relative only in this build's output"
      differences=$((differences + 1))
    }
  done < <(find "$work/b" -type f -print0)
done
echo "${#projects[@]} projects: $runs runs, $conversions conversions; $differences differences"
[ "$differences" -eq 0 ]
