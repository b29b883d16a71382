#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, from the console sources they exercise (the
# main build is GCC and does not know them).
# usage: build.sh OUT_DIR        (CXX_FUZZ: the compiler, default clang++)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -ffp-contract=off
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I"$root")
syntax=(console/number_syntax.cpp)
format=(console/number_format.cpp console/number_syntax.cpp)
reader=(console/console.cpp console/file_channel.cpp console/number_format.cpp console/number_syntax.cpp)

build() {  # target sources...
  local target=$1
  shift
  "$cxx" "${flags[@]}" "$root/tests/fuzz/$target.cpp" "${@/#/$root/}" -o "$out/$target"
}
build fuzz_number_answer "${syntax[@]}" &
build fuzz_text_answer "${syntax[@]}" &
build fuzz_number_file "${reader[@]}" &
build fuzz_free_format "${format[@]}" &
build fuzz_template_format "${format[@]}" &
failed=0
for job in $(jobs -p); do wait "$job" || failed=1; done
exit "$failed"
