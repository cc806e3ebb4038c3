#!/usr/bin/env bash
# Times kavrcore in translate mode on a Phylip file of realistic DNA data:
# 5,000 sequences of 16,000 sites (80 MB), 3 % of the sites variable, 0.5 %
# of the calls missing ("?"). Phylip -> project, then project -> Phylip; the
# round trip must give the count line and every sequence back byte for byte
# (the file is generated with the count line laid out as the converter
# writes it; names come back with the copy number appended). Prints the CPU
# time (user + system), the elapsed time and the peak resident memory of each
# direction, against the targets: under 3 s each on one core, a peak under
# three times the file. Not a test: a benchmark, run by hand.
# Usage: bench/convert_kavrcore.sh [KAVRCORE]   (default: build/apps/kavrcore)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kavrcore=${1:-$root/build/apps/kavrcore}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/real.phy" <<'EOF'
import random, sys
random.seed(7)
n, sites = 5000, 16000
reference = [random.choice("ACGT") for _ in range(sites)]
variable = random.sample(range(sites), int(0.03 * sites))
other = {v: random.choice([b for b in "ACGT" if b != reference[v]]) for v in variable}
share = {v: random.random() * 0.5 for v in variable}
with open(sys.argv[1], "w") as f:
    f.write(f"{n}     {sites}\n")
    for i in range(n):
        s = reference[:]
        for v in variable:
            if random.random() < share[v]:
                s[v] = other[v]
        for _ in range(int(sites * 0.005)):
            s[random.randrange(sites)] = "?"
        f.write(f"s{i}".ljust(10) + "".join(s) + "\n")
EOF
bytes=$(stat -c %s "$work/real.phy")
echo "source: $bytes bytes"

# direction FROM TO SOURCE TARGET
direction() {
  printf '%s\n' "$work/" translate "$1" "$2" "$work/$3" "$work/$4" >"$work/kav_run.txt"
  (cd "$work" && /usr/bin/time -f "%U %S %e %M" -o "$work/time.txt" "$kavrcore" "$work/")
  read -r user sys elapsed rss_kb <"$work/time.txt"
  awk -v what="$1 -> $2" -v u="$user" -v s="$sys" -v e="$elapsed" -v kb="$rss_kb" -v b="$bytes" 'BEGIN {
    printf "%-20s CPU %.2f s (elapsed %.2f s), peak resident %.0f MB = %.2f x the file\n", what, u + s, e, kb / 1024,
      kb * 1024 / b }'
}
direction Phylip Kavrelin real.phy real.kzp
direction Kavrelin Phylip real.kzp back.phy
# A written name that fills the 10 columns has one blank after it.
if cmp -s <(cut -c11- "$work/real.phy" | sed 's/^ //') <(cut -c11- "$work/back.phy" | sed 's/^ //') &&
  [ "$(head -1 "$work/real.phy")" = "$(head -1 "$work/back.phy")" ]; then
  echo "round trip: the count line and every sequence byte for byte"
else
  echo "round trip: DIFFERS from the source"
  exit 1
fi
