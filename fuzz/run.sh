#!/bin/sh
# Builds the fuzz target into BUILD_DIR and fuzzes for SECONDS (default 60),
# starting from a copy of fuzz/corpus so the committed seeds never change.
# Exits non-zero when the fuzzer finds a crash or a broken invariant; the
# reproducer is written into BUILD_DIR.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: run.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
"$here/build.sh" "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/corpus"
mkdir -p "$out/corpus"
cp "$here"/corpus/* "$out/corpus/"
"$out/fuzz_entry_form" -max_total_time="$seconds" -max_len=64 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus"
