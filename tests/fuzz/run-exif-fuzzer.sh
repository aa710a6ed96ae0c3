#!/usr/bin/env bash
# Builds the Exif reader's fuzzer with clang's libFuzzer (a separate clang
# invocation, whatever compiler the project uses) and runs it for a bounded
# time over the committed corpus. New inputs go to a scratch folder, never
# into the source tree. Exit 77 (skipped) when clang or libFuzzer is missing.
# usage: run-exif-fuzzer.sh <clang++> <source root> <build folder> <seconds>
set -euo pipefail
clang=$1
root=$2
build=$3
seconds=${4:-10}
platform=$root/platform

files=("$root/tests/fuzz/ExifFuzzer.cpp" "$platform/image/ExifMetadata.cpp" "$platform/image/StereoMakerNote.cpp"
       "$platform/image/ImageProperties.cpp")

mkdir -p "$build"
binary=$build/exif_fuzzer
rebuild=1
if [ -x "$binary" ]; then
    rebuild=0
    for file in "${files[@]}" "$platform"/image/*.h "$platform"/media/*.h; do
        if [ "$file" -nt "$binary" ]; then rebuild=1; break; fi
    done
fi
if [ "$rebuild" = 1 ]; then
    flags=(-std=c++20 -O1 -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
           -I"$platform")
    launcher=()
    if command -v ccache > /dev/null; then launcher=(ccache); fi
    mkdir -p "$build/objects"
    printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c \
        'f={}; exec "$@" -c "$f" -o "'"$build/objects"'/$(basename "$f" .cpp).o"' sh \
        "${launcher[@]}" "$clang" "${flags[@]}" 2> "$build/build.log" || { cat "$build/build.log"; exit 1; }
    if ! "$clang" -fsanitize=fuzzer,address,undefined "$build"/objects/*.o -o "$binary.tmp" \
        2>> "$build/build.log"; then
        if grep -qi "libclang_rt.fuzzer\|cannot find" "$build/build.log"; then
            echo "libFuzzer is not available: skipped"
            exit 77
        fi
        cat "$build/build.log"
        exit 1
    fi
    mv "$binary.tmp" "$binary"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$build"
"$binary" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 \
    "$scratch" "$root/tests/fuzz/exif-corpus"
