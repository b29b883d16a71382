#!/usr/bin/env bash
# CI, after the test builds: hostile input for a bounded time. The libFuzzer
# targets (the fuzz preset: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) run FUZZ_SECONDS each (default 60, all at
# once), then random whole sessions
# run SESSION_SECONDS (default 60) against the sanitizer build of both
# programs.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v clang++ >/dev/null || need+=(clang)
compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
  need+=(libclang-rt-14-dev)
command -v cmake >/dev/null || need+=(cmake)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

jobs=$(nproc)
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
[ -f build-asan/CMakeCache.txt ] || cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DWB_SANITIZE=ON
cmake --build build -j "$jobs" --target rovak rovin
cmake --build build-asan -j "$jobs" --target rovak rovin

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"

status=0
bash tests/fuzz/run.sh build-fuzz || status=1
bash tests/sessions/random_sessions.sh build-asan build || status=1
exit "$status"
