#!/bin/sh
# Builds every fuzz target of fuzz/CMakeLists.txt into BUILD_DIR (clang,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and fuzzes each
# in turn; SECONDS (default 60) is shared out evenly between them. New inputs
# go into BUILD_DIR, so the committed seeds never change. Exits non-zero when
# a fuzzer finds a crash or a broken invariant (the reproducer is written into
# BUILD_DIR) and when there is no fuzzer to run.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: run.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}

cmake -S "$here/.." -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" -DQUENMAR_BUILD_FUZZ=ON -DQUENMAR_SANITIZE=address,undefined \
  -DQUENMAR_BUILD_TESTS=OFF -DQUENMAR_BUILD_BENCH=OFF -DQUENMAR_WERROR=ON
cmake --build "$out" --target quenmar_fuzzers
out=$(cd "$out" && pwd)

list="$out/fuzz/fuzzers"
count=$(cat "$list"/* 2>/dev/null | wc -l)
if [ "$count" -eq 0 ]; then
  echo "no fuzz target is registered in fuzz/CMakeLists.txt" >&2
  exit 1
fi
each=$((seconds / count))
[ "$each" -ge 1 ] || each=1

cat "$list"/* | while IFS="$(printf '\t')" read -r fuzzer seeds options; do
  name=$(basename "$fuzzer")
  echo "== $name for ${each}s"
  rm -rf "$out/corpus/$name"
  mkdir -p "$out/corpus/$name"
  # shellcheck disable=SC2086 # the options are separate words
  "$fuzzer" -max_total_time="$each" $options -print_final_stats=1 \
    -artifact_prefix="$out/$name-" "$out/corpus/$name" "$seeds"
done
