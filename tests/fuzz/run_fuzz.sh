#!/usr/bin/env bash
# Builds one libFuzzer target with clang++ and runs it for a few seconds.
#   run_fuzz.sh NAME SOURCE_ROOT WORK_DIR SOURCE...
# Exits 77 (skipped) when clang++ or its fuzzer runtime is missing.
set -euo pipefail

name=$1
root=$2
work=$3
shift 3
cxx=${RVV_FUZZ_CXX:-clang++}
seconds=${RVV_FUZZ_SECONDS:-5}

if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "fuzz_$name: skipped: $cxx is not installed"
    exit 77
fi
mkdir -p "$work/corpus"
probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
if ! echo "$probe" | "$cxx" -x c++ - -fsanitize=fuzzer -o "$work/probe" >/dev/null 2>&1; then
    echo "fuzz_$name: skipped: $cxx has no fuzzer runtime (libclang-rt-dev)"
    exit 77
fi

sources=()
for f in "$@"; do
    sources+=("$root/$f")
done
"$cxx" -std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=all -I"$root" "${sources[@]}" -o "$work/$name"

# New inputs go to the work corpus; the seeds in the source tree are only read.
# A finding must fail the test: libFuzzer's own exit code for it (77) would read as skipped.
"$work/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -error_exitcode=1 \
    "$work/corpus" "$root/tests/fuzz/seeds/$name"
