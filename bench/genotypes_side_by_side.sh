#!/usr/bin/env bash
# Times two builds of kavrcore side by side, whole processes on one processor in interleaved rounds, on the
# workloads of bench/whole_runs_bench.cpp that go through the genotypic path and GenePop: the genotypic project of
# 20 samples of 2,000 individuals at 30 loci (10.6 MB) read by a run with no analysis, the same project converted
# into GenePop, and the 2,000 sequences of 5,000 sites converted into GenePop. Prints the processor, the load
# average before each round, and for each workload the medians of user time, system time and peak resident memory
# of both builds with their ratios; checks that both wrote the same GenePop files. With KAVR_CALLGRIND=1 also the
# instructions of one run of each (valgrind's callgrind), which the load does not change. Not a test: a benchmark,
# run by hand from the repository root after a Release build with the benchmarks.
# Usage: bench/genotypes_side_by_side.sh ROUNDS OLDER_KAVRCORE [KAVRCORE]
#   (default: build-release/apps/kavrcore; KAVR_PEERS_CPU names the processor, default the last one)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=$1
older=$(realpath "$2")
newer=$(realpath "${3:-$root/build-release/apps/kavrcore}")
cpu=${KAVR_PEERS_CPU:-$(($(nproc --all) - 1))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The workloads, written by the benchmark program (its reading case runs once to write them).
KAVR_BENCH_PEERS=$work "$root/build-release/bench/whole_runs_bench" \
  --benchmark_filter='BM_GenotypicProjectRead/one_processor:1' >/dev/null 2>&1
workloads="genotypic genotypic_to_genepop dna_to_genepop"

# one SIDE PROGRAM RUN: runs PROGRAM on RUN's run file, adds "user system peak_kB" to SIDE.RUN, keeps its target.
one() {
  local side=$1 program=$2 run=$3
  cp "$work/$run.txt" "$work/kav_run.txt"
  (cd "$work" && KAVR_SEED=4242 /usr/bin/time -f "%U %S %M" -o "$work/time.txt" taskset -c "$cpu" "$program" \
    "$work/" >/dev/null 2>&1)
  cat "$work/time.txt" >>"$work/$side.$run"
  for target in genotypic.gen distances.gen; do
    [ -f "$work/$target" ] && mv "$work/$target" "$work/$side.$target"
  done
  return 0
}

for ((k = 1; k <= rounds; ++k)); do
  cut -d' ' -f1-3 /proc/loadavg >>"$work/load"
  for run in $workloads; do
    if ((k % 2)); then
      one new "$newer" "$run"
      one old "$older" "$run"
    else
      one old "$older" "$run"
      one new "$newer" "$run"
    fi
  done
done

median() { awk -v f="$2" '{ print $f }' "$1" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "processor: $(lscpu | sed -n 's/^Model name: *//p'), pinned to $cpu; $rounds rounds"
echo "load average (1, 5, 15 min) before each round: $(tr '\n' ';' <"$work/load")"
printf '%-22s %-26s %-26s %s\n' workload "older: user sys peak" "this: user sys peak" "this/older: user peak"
for run in $workloads; do
  ou=$(median "$work/old.$run" 1) os=$(median "$work/old.$run" 2) om=$(median "$work/old.$run" 3)
  nu=$(median "$work/new.$run" 1) ns=$(median "$work/new.$run" 2) nm=$(median "$work/new.$run" 3)
  awk -v r="$run" -v ou="$ou" -v os="$os" -v om="$om" -v nu="$nu" -v ns="$ns" -v nm="$nm" 'BEGIN {
    printf "%-22s %5.2f s %5.2f s %6.1f MB  %5.2f s %5.2f s %6.1f MB  %.3f %.3f\n", r, ou, os, om / 1024, nu, ns,
      nm / 1024, nu / ou, nm / om }'
done
for target in genotypic.gen distances.gen; do
  if cmp -s "$work/old.$target" "$work/new.$target"; then echo "$target: the same bytes"; else echo "$target: DIFFERS"; fi
done

if [ "${KAVR_CALLGRIND:-0}" = 1 ]; then
  for run in $workloads; do
    for side in old new; do
      program=$older
      [ "$side" = new ] && program=$newer
      cp "$work/$run.txt" "$work/kav_run.txt"
      (cd "$work" && KAVR_SEED=4242 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" "$work/" \
        >/dev/null 2>"$work/callgrind.txt")
      eval "$side=$(sed -n 's/.*refs: *//p' "$work/callgrind.txt" | tr -d ,)"
    done
    awk -v r="$run" -v o="$old" -v n="$new" 'BEGIN { printf "%-22s instructions %.3f G / %.3f G = %.3f\n", r, o / 1e9, n / 1e9, n / o }'
  done
fi
