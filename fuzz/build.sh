#!/bin/sh
# Builds the conversion fuzz target with clang's libFuzzer, ASan and UBSan.
# Usage: fuzz/build.sh OUTPUT_DIR   (the target is OUTPUT_DIR/fuzz_entry_form)
# libFuzzer comes with clang; FUZZ_CXX names another clang++ if needed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
out=${1:?usage: build.sh OUTPUT_DIR}
mkdir -p "$out"
${FUZZ_CXX:-clang++} -std=c++20 -O1 -g -Wall -Wextra -Wpedantic -Wshadow \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
  -I"$repo" \
  "$repo/conversion/conversion_rules.cpp" "$repo/conversion/entry_form.cpp" "$here/fuzz_entry_form.cpp" \
  -o "$out/fuzz_entry_form"
