#!/usr/bin/env bash
# Builds the libFuzzer target of the project-file reader with clang 14 in
# build-fuzz/ and runs it for a bounded time on a fresh copy of the seed
# corpus (the fixture projects and data blocks of tests/data). Fails on any
# finding; the crashing input is left in build-fuzz/artifacts/.
# The generator seed is fixed (KAVR_FUZZ_SEED, default 1), so a run explores
# the same inputs every time and CI does not fail on a chance find; set another
# seed to explore further.
# Usage: scripts/fuzz.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
seconds=${1:-60}
fuzz_seed=${KAVR_FUZZ_SEED:-1}
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKAVR_FUZZ=ON -DKAVR_BENCH=OFF -DKAVR_GUI=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target project_reader_fuzz

corpus="$build/corpus"
rm -rf "$corpus" "$build/artifacts"
mkdir -p "$corpus" "$build/artifacts"
n=0
while IFS= read -r -d '' seed; do
  n=$((n + 1))
  cp "$seed" "$corpus/seed_$n"
done < <(find tests/data/projects tests/data/cleaner tests/data/samples tests/data/project -type f \
  \( -name '*.kzp' -o -name '*.txt' \) -not -path '*/golden/*' -size -8k -print0 | sort -z)
echo "fuzz: $n seed files"

log="$build/fuzz.log"
status=0
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/project_reader_fuzz" "$corpus" -max_total_time="$seconds" -seed="$fuzz_seed" -timeout=10 -rss_limit_mb=2048 \
  -max_len=8192 -dict=fuzz/project_reader.dict -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  >"$log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
if [ "$status" -ne 0 ]; then
  grep -m1 '^INFO: Seed:' "$log" || true
  tail -n 60 "$log"
  echo "fuzz: FAILED after ${runs:-?} executions (exit $status); inputs in $build/artifacts/"
  exit 1
fi
grep -E '^(Done |stat::)' "$log"
echo "fuzz: ${runs:-0} executions ran clean in $seconds s"
