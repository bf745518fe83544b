#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers), writes
# their seed corpus from the project's own fixtures, and runs each target for a while. An
# input that takes longer than the limit fails the run as a crash does: a crafted card must
# never hold the scan or a thumbnail up.
#   fuzz.sh [SECONDS [INPUT_SECONDS]]   default 30 seconds a target, 10 seconds an input
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
input_seconds=${2:-10}

bash scripts/install-packages.sh clang-14 libclang-rt-14-dev

flags="-fsanitize=fuzzer-no-link,address,undefined"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
  -DDIRURUZUZ_FUZZ=ON -DDIRURUZUZ_WIZARD=OFF -DDIRURUZUZ_BENCH=OFF -DDIRURUZUZ_TESTS=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build build-fuzz --target carve-fuzzer picture-fuzzer fuzz-corpus

corpus=build-fuzz/corpus
rm -rf "$corpus"
build-fuzz/tests/fuzz/fuzz-corpus cards "$corpus/cards"
build-fuzz/tests/fuzz/fuzz-corpus photos "$corpus/photos"
for target in carve:cards picture:photos; do
  fuzzer=${target%%:*}
  seeds=${target##*:}
  echo "Fuzzing ${fuzzer} for ${seconds} s on its seed corpus" >&2
  build-fuzz/tests/fuzz/${fuzzer}-fuzzer -dict=tests/fuzz/jpeg.dict -max_len=65536 \
    -max_total_time="$seconds" -timeout="$input_seconds" -print_final_stats=1 "$corpus/$seeds" 2>build-fuzz/${fuzzer}.log \
    || { tail -50 build-fuzz/${fuzzer}.log >&2; exit 1; }
  grep -E "stat::number_of_executed_units" build-fuzz/${fuzzer}.log >&2 || true
done
echo "fuzzing: no findings" >&2
