#!/bin/bash
# The time of a meta-regression of many studies on two moderators, and the
# memory of the fixed-effect average of a million studies read as a stream
# (running sums: it must not grow with the studies), beside the same average
# of a tenth of them. Not run by ctest; needs GNU time (/usr/bin/time,
# Debian's package "time"). Meaningful from a Release build.
#
#   bench/cli/meta_speed.sh <quenmar-cli> [STUDIES] [STREAMED]   (defaults 10000, 1000000)
set -euo pipefail
program=${1:?usage: meta_speed.sh <quenmar-cli> [STUDIES] [STREAMED]}
studies=${2:-10000}
streamed=${3:-1000000}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Studies made up by a fixed linear congruential sequence: r from two
# moderators and noise, N from 20 to 519.
awk -v k="$studies" 'BEGIN {
  s = 12345; m = 2147483648
  print "study\tr\tn\tage\tquality"
  for (i = 1; i <= k; i++) {
    s = (1103515245 * s + 12345) % m; age = 20 + 40 * s / m
    s = (1103515245 * s + 12345) % m; quality = int(1 + 5 * s / m)
    s = (1103515245 * s + 12345) % m; noise = (s / m - 0.5) * 0.4
    s = (1103515245 * s + 12345) % m; n = 20 + int(500 * s / m)
    printf "s%d\t%.4f\t%d\t%.2f\t%d\n", i, 0.1 + 0.004 * age - 0.02 * quality + noise, n, age, quality
  }
}' >"$work/studies.tsv"
awk -v k="$streamed" 'BEGIN { s = 7; m = 2147483648
  for (i = 1; i <= k; i++) { s = (1103515245 * s + 12345) % m; printf "%.4f %d\n", 0.3 + (s / m - 0.5) * 0.5, 20 + i % 400 } }' \
  >"$work/pairs"
head -n $((streamed / 10)) "$work/pairs" >"$work/tenth"

measure() {
    local name=$1 input=$2
    shift 2
    /usr/bin/time -f '%M %e' -o "$work/time" "$program" "$@" <"$input" >/dev/null
    read -r kilobytes seconds <"$work/time"
    printf '%-34s max RSS %8s kB  %6s s\n' "$name" "$kilobytes" "$seconds"
}

for method in REML DL; do
  measure "metareg $studies studies, 2 moderators, $method" "$work/studies.tsv" metareg --moderators age,quality \
    --method "$method"
done
measure "metareg, knha" "$work/studies.tsv" metareg --moderators age,quality --test knha
measure "average of $streamed studies, fixed" "$work/pairs" average
measure "average of $((streamed / 10)) studies, fixed" "$work/tenth" average
