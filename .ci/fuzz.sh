#!/usr/bin/env bash
# CI, after the test builds: hostile input for a bounded time. The libFuzzer
# targets (make fuzz: the fuzz preset, clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) run FUZZ_SECONDS each (default 60, all at
# once), then random whole sessions run SESSION_SECONDS (default 60) against
# the sanitizer build of both programs.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
make fuzz || status=1
make programs
[ -f build-asan/CMakeCache.txt ] || cmake --preset asan
cmake --build build-asan -j "$(nproc)" --target rovak rovin
bash tests/sessions/random_sessions.sh build-asan build || status=1
exit "$status"
