#!/usr/bin/env bash
# Runs two kavrcore builds (an older one and this one) over every project of the test fixtures and the example,
# and over the workloads of bench/whole_runs_bench.cpp, under settings that reach the distances of the samples
# (molecular diversity with each method, the matrix listed or not, Tajima's and Fu's tests, the mismatch) and the
# Mantel test (alone, after the pairwise comparisons, after AMOVA); then compares every file each run left in
# its result folders, pages, navigation scripts and logs, byte for byte once the times are masked. Seeded
# (KAVR_SEED); the newer build also runs on one processor, since its results may not depend on the threads. Not a
# test: a check run by hand, from the repository root, after a Release build with the benchmarks.
# Usage: bench/same_outputs.sh OLDER_KAVRCORE [KAVRCORE [VARIANTS]]
#   (defaults: build-release/apps/kavrcore, every variant; VARIANTS a pattern of their names, as 'mantel*')
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
older=$(realpath "$1")
newer=$(realpath "${2:-$root/build-release/apps/kavrcore}")
only=${3:-*}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fixtures: every folder holding a project, copied whole (external files beside their projects).
mkdir -p "$work/source"
(cd "$root" && find tests/data examples -name '*.kzp' -printf '%h\n' | sort -u) >"$work/folders"
while read -r folder; do
  mkdir -p "$work/source/$folder"
  cp -r "$root/$folder/." "$work/source/$folder/"
done <"$work/folders"
# The benchmarks' workloads, each in a folder of its own: the 2,000 sequences of 5,000 sites and the Mantel test
# of 300 labels.
KAVR_BENCH_PEERS="$work/workloads" "$(dirname "$newer")/../bench/whole_runs_bench" \
  --benchmark_filter='BM_DistancesProjectRead/one_processor:1' >/dev/null 2>&1
for workload in distances mantel; do
  mkdir -p "$work/source/workloads/$workload"
  cp "$work/workloads/$workload".* "$work/workloads/$workload"_* "$work/source/workloads/$workload/" 2>/dev/null || true
done

# name (workload): settings that differ from the example's (key=value ...). A variant runs over the fixtures
# and the workload named, if any.
variants=(
  "diversity (distances): TaskNumber=2"
  "methods1 (distances): TaskNumber=2 DistanceMethod=1 GammaAValue=0.5"
  "methods2: TaskNumber=2 DistanceMethod=2"
  "methods4: TaskNumber=2 DistanceMethod=4"
  "methods5: TaskNumber=2 DistanceMethod=5"
  "methods6: TaskNumber=2 DistanceMethod=6 GammaAValue=1.5"
  "weights (distances): TaskNumber=2 TransitionWeight=0.5 TranversionWeight=2.25 DeletionWeight=0"
  "whole_weights (distances): TaskNumber=2 TransitionWeight=3 TranversionWeight=1 DeletionWeight=2"
  "listed: TaskNumber=2 PrintHaplDistMat=1"
  "network: TaskNumber=2 DistanceMethod=3 PrintMinSpannNetworkPop=1"
  "neutrality: TaskNumber=16451 NumSimulFuTest=50 InferHaplotypeDefinitionFromDistanceMatrix=1"
  "neutrality_ungrouped: TaskNumber=16578 NumSimulFuTest=50 NumIterationsNeutralityTests=50"
  "mismatch: TaskNumber=6 MismatchDistanceMethod=1 NumBootExpDem=10"
  "mantel (mantel): TaskNumber=65536 NumPermMantel=999"
  "mantel_pairwise: TaskNumber=66560 NumPermutationsFST=100 TestSignificancePairewiseFST=1 NumPermMantel=999"
  "mantel_amova: TaskNumber=67074 NumPermutationsAMOVA=100 NumPermMantel=999 PrintDistanceMatrix=1"
)

# settings FILE KEY=VALUE...: the example's settings with the values given.
settings() {
  local file=$1
  shift
  cp "$root/examples/two_regions.kzs" "$file"
  for pair in "$@"; do
    sed -i "s/^${pair%%=*}=.*/$pair/" "$file"
  done
}

# run SIDE VARIANT PROGRAM VALUES PREFIX WORKLOAD: every project of the fixtures (and of the workload's folder)
# in one run file per folder, under the settings VALUES, the program started through PREFIX (a taskset, or
# nothing).
run() {
  local side=$1 variant=$2 program=$3
  # Every run in the same folder, so that the paths the pages and logs show are the same.
  local into="$work/run"
  rm -rf "$into"
  mkdir -p "$into" "$work/$variant"
  cp -r "$work/source/." "$into/"
  {
    cat "$work/folders"
    if [ -n "$6" ]; then echo "workloads/$6"; fi
  } | while read -r folder; do
    local lines=("$into/$folder/" use_ass_settings)
    for project in "$into/$folder"/*.kzp; do
      # A project of a billion gene copies: read, but its permutations would run for hours.
      [[ $project == *_at_limit.kzp ]] && continue
      settings "${project%.kzp}.kzs" $4
      lines+=("$project" 0 0)
    done
    printf '%s\n' "${lines[@]}" end >"$into/$folder/kav_run.txt"
    (cd "$into/$folder" && KAVR_SEED=4242 timeout 600 $5 "$program" "$into/$folder/" >/dev/null 2>&1) || true
  done
  mv "$into" "$work/$variant/$side"
}

source "$root/bench/mask_times.sh"

differing=0
compared=0
for entry in "${variants[@]}"; do
  name=${entry%%:*}
  variant=${name%% *}
  [[ $variant == ${only} ]] || continue
  workload=
  [[ $name == *"("* ]] && workload=${name#*(} && workload=${workload%)}
  values=${entry#*: }
  run older "$variant" "$older" "$values" "" "$workload"
  run newer "$variant" "$newer" "$values" "" "$workload"
  run one "$variant" "$newer" "$values" "taskset -c 0" "$workload"
  # Through files, not pipes: cmp stops at the first difference, and a pipe's writer would wait for it.
  (cd "$work/$variant/older" && find . -path '*.res/*' -type f | sort) >"$work/files.older"
  for side in newer one; do
    while read -r file; do
      compared=$((compared + 1))
      mask "$work/$variant/older/$file" >"$work/masked.older"
      mask "$work/$variant/$side/$file" >"$work/masked.$side" 2>/dev/null || true
      if ! cmp -s "$work/masked.older" "$work/masked.$side"; then
        differing=$((differing + 1))
        echo "DIFFERS ($variant, $side): $file"
        diff "$work/masked.older" "$work/masked.$side" >"$work/difference" || true
        head -5 "$work/difference"
      fi
    done <"$work/files.older"
    # The same files on both sides.
    (cd "$work/$variant/$side" && find . -path '*.res/*' -type f | sort) >"$work/files.$side"
    if ! cmp -s "$work/files.older" "$work/files.$side"; then
      differing=$((differing + 1))
      echo "DIFFERS ($variant, $side): the files of the result folders"
    fi
  done
  echo "$variant: compared"
  rm -rf "${work:?}/$variant"
done
echo "$compared files compared, $differing differing"
[ "$differing" -eq 0 ]
