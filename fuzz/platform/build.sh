#!/bin/sh
# Builds the parser fuzzer with clang's libFuzzer and AddressSanitizer.
# Not part of the CMake build or of `make test`. Usage:
#   fuzz/platform/build.sh [OUTPUT]   then   OUTPUT -max_total_time=60 [CORPUS_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$here/../../src
out=${1:-$here/fuzz_parsers}
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined \
    -I"$src" $(pkg-config --cflags Qt6Core) \
    "$here/fuzz_parsers.cpp" \
    "$src/platform/PeVersion.cpp" "$src/platform/MountTable.cpp" "$src/platform/DosAttributes.cpp" \
    $(pkg-config --libs Qt6Core) -o "$out"
echo "built $out"
