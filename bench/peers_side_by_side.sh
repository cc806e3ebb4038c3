#!/usr/bin/env bash
# Times kavrcore beside its R peers on the workloads of bench/whole_runs_bench.cpp, whole processes on one
# processor, in interleaved pairs: the molecular diversity of 2,000 sequences of 5,000 sites with three missing
# sites each (the 2,000 x 2,000 distance matrix) against ape's dist.dna (model "N", pairwise deletion, the
# alignment read from FASTA), a Mantel test of two 300 x 300 matrices with 9,999 permutations against vegan's
# mantel (the matrices read from text), and an AMOVA of 2,000 gene copies in 20 samples of 4 groups with 1,023
# permutations against ade4's amova and randtest (counts, distances and groups read from text). With a second
# kavrcore (an older build), also that one in each round, with reading the 10 MB project alone, converting it
# into Phylip, and the Mantel test once more on every processor, as a user runs it. Prints the median processor
# time (user + system) of each, the ratios, the median peak resident memory of the two kavrcore builds, and the
# load average before each round; checks that the peers computed what kavrcore did (the mean pairwise
# difference, the Mantel r, the AMOVA's variance components). Not a test: a benchmark, run by hand, from the
# repository root after a build with the benchmarks (R with ape, vegan and ade4: scripts/install-deps.sh
# --cross-checks).
# Usage: bench/peers_side_by_side.sh [ROUNDS [KAVRCORE [OLDER_KAVRCORE]]]
#   (defaults: 5, build/apps/kavrcore; KAVR_PEERS_CPU names the processor, default the last one)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
kavrcore=$(realpath "${2:-$root/build/apps/kavrcore}")
older=${3:+$(realpath "$3")}
cpu=${KAVR_PEERS_CPU:-$(($(nproc --all) - 1))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The workloads, written by the benchmark program (its reading case runs once to write them).
KAVR_BENCH_PEERS=$work "$root/build/bench/whole_runs_bench" \
  --benchmark_filter='BM_DistancesProjectRead/one_processor:1' >/dev/null 2>&1

cat >"$work/ape.R" <<'EOF'
suppressMessages(library(ape))
d <- dist.dna(read.dna("distances.fasta", format = "fasta"), model = "N", pairwise.deletion = TRUE)
cat(sprintf("%.6f\n", mean(d)))
EOF
cat >"$work/ade4.R" <<'EOF'
suppressMessages(library(ade4))
counts <- read.table("amova_counts.txt")
d <- as.matrix(read.table("amova_distances.txt"))
rownames(counts) <- rownames(d) <- colnames(d) <- paste0("h", seq_len(nrow(d)) - 1)
structures <- data.frame(group = factor(readLines("amova_groups.txt")))
# ade4 squares what it is given: the square roots of the numbers of differences.
a <- suppressWarnings(amova(counts, as.dist(sqrt(d)), structures))
r <- randtest(a, nrepet = 1023)
s <- a$componentsofcovariance$Sigma
cat(sprintf("%.5f %.5f %.5f\n", s[1], s[2], s[3]))
EOF
cat >"$work/vegan.R" <<'EOF'
suppressMessages(library(vegan))
y <- as.dist(as.matrix(read.table("mantel_y.txt")))
x1 <- as.dist(as.matrix(read.table("mantel_x1.txt")))
m <- mantel(y, x1, permutations = 9999)
cat(sprintf("%.6f %.6f\n", m$statistic, m$signif))
EOF

# cpu NAME COMMAND...: runs COMMAND in the work folder on the chosen processor (on every processor when
# NAME ends in ".all"), adds its CPU seconds to NAME's list and its peak resident kB to NAME.rss, and keeps its
# standard output in NAME.out.
cpu() {
  local name=$1
  shift
  local pin=(taskset -c "$cpu")
  [[ $name == *.all ]] && pin=()
  (cd "$work" && KAVR_SEED=4242 /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "${pin[@]}" "$@" \
    >"$work/$name.out" 2>/dev/null)
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/time.txt" >>"$work/$name.cpu"
  awk '{ print $3 }' "$work/time.txt" >>"$work/$name.rss"
}
core() {
  local name=$1 program=$2 run=$3
  cp "$work/$run.txt" "$work/kav_run.txt"
  cpu "$name" "$program" "$work/"
}

for ((k = 1; k <= rounds; ++k)); do
  cut -d' ' -f1-3 /proc/loadavg >>"$work/load"
  # The order alternates from round to round.
  if ((k % 2)); then
    core distances "$kavrcore" distances
    cpu ape Rscript ape.R
    core mantel "$kavrcore" mantel
    cpu vegan Rscript vegan.R
    core amova "$kavrcore" amova
    cpu ade4 Rscript ade4.R
  else
    cpu ape Rscript ape.R
    core distances "$kavrcore" distances
    cpu vegan Rscript vegan.R
    core mantel "$kavrcore" mantel
    cpu ade4 Rscript ade4.R
    core amova "$kavrcore" amova
  fi
  if [ -n "$older" ]; then
    for run in reading to_phylip distances mantel mantel.all amova; do
      if ((k % 2)); then
        core "$run.new" "$kavrcore" "${run%.all}"
        core "$run.old" "$older" "${run%.all}"
      else
        core "$run.old" "$older" "${run%.all}"
        core "$run.new" "$kavrcore" "${run%.all}"
      fi
    done
  fi
done

median() { sort -n "$work/$1.${2:-cpu}" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
all() { tr '\n' ' ' <"$work/$1.cpu"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
ratio3() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "processor $cpu, $rounds rounds; load average (1, 5, 15 min) before each: $(tr '\n' ';' <"$work/load")"
for pair in "distances ape" "mantel vegan" "amova ade4"; do
  set -- $pair
  echo "$1: kavrcore $(median "$1") s [$(all "$1")], $2 $(median "$2") s [$(all "$2")]: $2 / kavrcore = $(ratio "$(median "$2")" "$(median "$1")")"
done
if [ -n "$older" ]; then
  for run in reading to_phylip distances mantel mantel.all amova; do
    echo "$run: this kavrcore $(median "$run.new") s [$(all "$run.new")], the older $(median "$run.old") s [$(all "$run.old")]: this / older = $(ratio3 "$(median "$run.new")" "$(median "$run.old")"); peak resident $(median "$run.new" rss) kB / $(median "$run.old" rss) kB = $(ratio3 "$(median "$run.new" rss)" "$(median "$run.old" rss)")"
  done
fi

# The same work on both sides.
page=$work/distances.res/distances.htm
ours=$(grep -m1 "Mean number of pairwise differences" "$page" | grep -o '[0-9.]*' | head -1 || true)
echo "mean pairwise difference: kavrcore ${ours:-?}, ape $(cat "$work/ape.out")"
r=$(grep -m1 "Correlation coefficient (rY1)" "$work/mantel.res/mantel.htm" | grep -o -- '-\?[0-9.]*$' || true)
echo "Mantel r: kavrcore ${r:-?}, vegan (r, P) $(cat "$work/vegan.out")"
components=$(grep -E ' V[abc] ' "$work/amova.res/amova.htm" | awk '{ print $(NF - 2) }' | tr '\n' ' ' || true)
echo "AMOVA Va Vb Vc: kavrcore ${components:-?}, ade4 $(cat "$work/ade4.out")"
