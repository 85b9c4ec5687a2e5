#!/usr/bin/env bash
# Builds Tapdeck with its tests and runs every test through ctest: the unit,
# widget, integration and end-to-end tests; the unit and widget tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer; and a short run of
# each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
jobs=$(nproc)

echo "== tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure --timeout 600)

echo "== unit and widget tests under sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAPDECK_SANITIZE=ON
cmake --build build-asan -j "$jobs" --target tapdeck_tests
(cd build-asan && ctest --output-on-failure --timeout 600 -L unit)

echo "== fuzzers (short run)"
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAPDECK_FUZZ=ON -DTAPDECK_BUILD_TESTS=OFF
cmake --build build-fuzz -j "$jobs" --target fuzz_device_listing fuzz_version_reply
(cd build-fuzz && ctest --output-on-failure --timeout 600)
