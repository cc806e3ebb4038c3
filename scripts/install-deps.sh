#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (chromium opens the
# result pages headless; clang 14 and its runtime bring libFuzzer for
# scripts/fuzz.sh; lld links every build faster; Qt 6 Widgets with its
# platform plugins builds the window, whose tests run offscreen or under Xvfb,
# where x11-utils reads its caption;
# python3-mpmath serves the cross-check script beside the Ewens fixtures, which
# CI does not run; ntfs-3g, exfat-fuse and exfatprogs give the FUSE mounts on
# which the tests convert and run as a user who is not root; r-base-core and
# python3 run the lines of docs/batches-and-summaries.md that load a batch
# summary as a table), only those that are missing.
# With --cross-checks also the R packages of the cross-check scripts kept beside
# the tests, which are run by hand and never by CI.
# Usage: scripts/install-deps.sh [--cross-checks]
set -euo pipefail
pkgs=(g++ cmake ninja-build googletest libgtest-dev libbenchmark-dev chromium clang-14 libclang-rt-14-dev
      qt6-base-dev qt6-qpa-plugins xvfb xauth x11-utils ccache lld python3 python3-mpmath ntfs-3g exfat-fuse exfatprogs)
# Without what Debian recommends with them (r-recommended's fifteen R packages, which no test loads).
lean=(r-base-core)
if [ "${1:-}" = "--cross-checks" ]; then
  pkgs+=(r-cran-ape r-cran-ade4 r-cran-vegan r-cran-adegenet r-cran-genetics r-cran-haplo.stats
         r-cran-gmp)
fi
missing_of() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${pkgs[@]}")
mapfile -t missing_lean < <(missing_of "${lean[@]}")
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_lean[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  [ ${#missing_lean[@]} -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing_lean[@]}"
fi
