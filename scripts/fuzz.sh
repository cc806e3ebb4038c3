#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 in build-fuzz/ and runs each for
# a bounded time on a fresh copy of its seed corpus: the project-file reader
# on the fixture projects and data blocks of tests/data, the file converter
# on the converter's fixtures (each prefixed with the two bytes that pick its
# source format and a target format, a Quenzal group file followed by a NUL
# byte and the fixture's distance file), the settings and run files on the
# settings fixtures and a few run files (each prefixed with the byte that
# picks what it is), and a whole run with every analysis on the run's fixture
# projects (each prefixed with the byte that picks its settings). The reader's
# target and the whole run's take the dictionary of a project's words, the
# settings and run files' one of theirs (fuzz/*.dict). Fails on any finding;
# the crashing input is left in build-fuzz/artifacts/.
# The generator seed is fixed (KAVR_FUZZ_SEED, default 1), so a run explores
# the same inputs every time and CI does not fail on a chance find; set another
# seed to explore further.
# Usage: scripts/fuzz.sh [seconds per target]   (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
seconds=${1:-30}
fuzz_seed=${KAVR_FUZZ_SEED:-1}
build=build-fuzz

# Its compiler is fixed, so a warning can fail the build here, as in CI's g++ builds.
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKAVR_FUZZ=ON -DKAVR_BENCH=OFF -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$build" -j "$(nproc)" --target project_reader_fuzz convert_fuzz settings_run_fuzz project_run_fuzz

rm -rf "$build/artifacts"
mkdir -p "$build/artifacts"

# Runs target $1 on corpus folder $2 with extra libFuzzer options $3...
# The artifact prefix is absolute: a target may be in a folder of its own
# when an input ends the run, and libFuzzer writes the input from there.
run_target() {
  local target=$1 corpus=$2
  shift 2
  local log="$build/$target.log" status=0
  # The output goes to the log through a pipe, which no file-size limit of a
  # target binds: the report of a finding made while a conversion's limit
  # holds reaches the log whole, however long the log has grown.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -seed="$fuzz_seed" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$PWD/$build/artifacts/" "$@" 2>&1 | cat >"$log" ||
    status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -ne 0 ]; then
    grep -m1 '^INFO: Seed:' "$log" || true
    tail -n 60 "$log"
    echo "fuzz $target: FAILED after ${runs:-?} executions (exit $status); inputs in $build/artifacts/"
    exit 1
  fi
  grep -E '^(Done |stat::)' "$log"
  echo "fuzz $target: ${runs:-0} executions ran clean in $seconds s"
}

# Empties the corpus folder $build/$1 into $corpus; $n counts its seeds.
new_corpus() {
  corpus="$build/$1"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  n=0
}

new_corpus corpus
while IFS= read -r -d '' seed; do
  n=$((n + 1))
  cp "$seed" "$corpus/seed_$n"
done < <(find tests/data/projects tests/data/cleaner tests/data/samples tests/data/project -type f \
  \( -name '*.kzp' -o -name '*.txt' \) -not -path '*/golden/*' -size -8k -print0 | sort -z)
echo "fuzz project_reader_fuzz: $n seed files"
run_target project_reader_fuzz "$corpus" -dict=fuzz/project_reader.dict

new_corpus convert_corpus
while IFS= read -r -d '' seed; do
  case "$seed" in
    *.gen) pick=1 ;; *.phy) pick=2 ;; *.meg) pick=3 ;; *.bio) pick=4 ;; *.grp) pick=5 ;; *) pick=6 ;;
  esac
  n=$((n + 1))
  {
    printf "\\x$(printf %02x "$pick")\\x$(printf %02x $((n % 6)))"
    cat "$seed"
    # A group file, then after a NUL byte its distance file.
    if [ "$pick" = 5 ]; then
      printf '\0'
      cat tests/data/convert/quenzal/dist.dis
    fi
  } >"$corpus/seed_$n"
done < <(find tests/data/convert -type f -not -path '*/golden/*' -size -8k \
  \( -name '*.gen' -o -name '*.phy' -o -name '*.meg' -o -name '*.bio' -o -name '*.grp' -o -name '*.kzp' \) -print0 |
  sort -z)
# The fixture's group file with its distance file in other layouts: rows
# without their diagonal, and rows in blocks of columns.
for distances in 'h1 h2 h3\n\n1\n2 1\n' 'h1 h2 h3\n0\n1 0\n2 1\n0\n'; do
  n=$((n + 1))
  { printf '\x05\x05'; cat tests/data/convert/quenzal/groups.grp; printf "\\0$distances"; } >"$corpus/seed_$n"
done
echo "fuzz convert_fuzz: $n seed files"
run_target convert_fuzz "$corpus" -handle_xfsz=0

new_corpus settings_corpus
# Settings files, each read under the fixture project of its pick byte (0 to 4);
# without their comment lines, which would take them past the length limit.
while IFS= read -r -d '' seed; do
  n=$((n + 1))
  { printf "\\x$(printf %02x $((n % 5)))"; grep -v '^#' "$seed" || true; } >"$corpus/seed_$n"
done < <(find tests/data examples -type f -name '*.kzs' -print0 | sort -z)
# Run files (pick byte 5) in every mode, naming the fuzz target's fixtures.
for run in "./\nexplore\ndna_coasts.kzp\n0\n0\nend\n" \
  "\nuse_interf_settings\ndna_coasts.kzp\n0\n0\nmicrosat_islands.kzp\n1\n0\nend\n" \
  "./\r\nuse_spe_settings\r\nkav_run.kzs\r\nmicrosat_islands.kzp\r\n0\r\n1\r\nEND\r\n" \
  "./\nuse_ass_settings\ndna_coasts.kzp\n0\n0\n" \
  "./\ntranslate\nGenepop\nKavrelin\nsource.gen\ntarget.kzp\n1\n" \
  "./\ntranslate\nKavrelin\nPhylip\ndna_coasts.kzp\ntarget.phy\n"; do
  n=$((n + 1))
  printf "\\x05$run" >"$corpus/seed_$n"
done
echo "fuzz settings_run_fuzz: $n seed files"
run_target settings_run_fuzz "$corpus" -handle_xfsz=0 -dict=fuzz/settings_run.dict

new_corpus run_corpus
# The run's fixture projects, each under one of the target's settings in turn:
# every seed runs before the fuzzing begins, within the target's seconds.
while IFS= read -r -d '' seed; do
  n=$((n + 1))
  { printf "\\x$(printf %02x $((n % 3)))"; cat "$seed"; } >"$corpus/seed_$n"
done < <(find tests/data/run -maxdepth 1 -type f -name '*.kzp' -size -8k -print0 | sort -z)
echo "fuzz project_run_fuzz: $n seed files"
run_target project_run_fuzz "$corpus" -dict=fuzz/project_reader.dict
