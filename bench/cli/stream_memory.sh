#!/bin/bash
# Peak memory and time of quenmar-cli over a long stream on standard input:
# `average` (running sums) beside `r2z` (line by line), each given LINES lines.
# Not run by ctest; needs GNU time (/usr/bin/time, Debian's package "time").
#
#   bench/cli/stream_memory.sh <quenmar-cli> [LINES]   (default 10000000)
set -euo pipefail
program=${1:?usage: stream_memory.sh <quenmar-cli> [LINES]}
lines=${2:-10000000}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -n "$lines" < <(yes '0.5 50') >"$work/pairs"
head -n "$lines" < <(yes '0.5') >"$work/values"

measure() {
    local name=$1 input=$2
    shift 2
    /usr/bin/time -f '%M %e' -o "$work/time" "$program" "$@" <"$input" >/dev/null
    read -r kilobytes seconds <"$work/time"
    printf '%-10s %12s lines  max RSS %8s kB  %6s s\n' "$name" "$lines" "$kilobytes" "$seconds"
}

measure average "$work/pairs" average
measure r2z "$work/values" r2z
