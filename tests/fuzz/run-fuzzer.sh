#!/usr/bin/env bash
# Builds the archive fuzzer with clang's libFuzzer (a separate clang
# invocation, whatever compiler the project uses) and runs it for a bounded
# time over the committed corpus. New inputs go to a scratch folder, never
# into the source tree. Exit 77 (skipped) when clang or libFuzzer is missing.
# usage: run-fuzzer.sh <clang++> <source root> <build folder> <seconds>
set -euo pipefail
clang=$1
root=$2
build=$3
seconds=${4:-10}
foundation=$root/foundation

sources=(archive/ArchiveError archive/SplitData archive/SplitDataReader archive/CompressionMethod zip/ZipLog
         zip/EndOfCentralDirectoryRecord zip/Zip64EndOfCentralDirectoryLocator zip/Zip64EndOfCentralDirectoryRecord
         zip/Zip64ExtendedInformationExtraField archive/ExtensibleDataReader zip/CentralDirectoryFileHeader
         zip/LocalFileHeader zip/ZipFileHeaderFields archive/RawInflater files/FileEntry zip/ZipFile archive/UnsafeReadingBuffer
         gzip/GzipHeader gzip/GzipStream)
files=("$root/tests/fuzz/ArchiveFuzzer.cpp")
for source in "${sources[@]}"; do
    files+=("$foundation/$source.cpp")
done

mkdir -p "$build"
binary=$build/archive_fuzzer
# Rebuild only when a source is newer than the binary.
rebuild=1
if [ -x "$binary" ]; then
    rebuild=0
    for file in "${files[@]}" "$foundation"/*/*.h; do
        if [ "$file" -nt "$binary" ]; then rebuild=1; break; fi
    done
fi
if [ "$rebuild" = 1 ]; then
    flags=(-std=c++20 -O1 -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
           -I"$foundation")
    launcher=()
    if command -v ccache > /dev/null; then launcher=(ccache); fi
    mkdir -p "$build/objects"
    # One compiler per file, all cores at once.
    printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c \
        'f={}; exec "$@" -c "$f" -o "'"$build/objects"'/$(basename "$f" .cpp).o"' sh \
        "${launcher[@]}" "$clang" "${flags[@]}" 2> "$build/build.log" || { cat "$build/build.log"; exit 1; }
    if ! "$clang" -fsanitize=fuzzer,address,undefined "$build"/objects/*.o -lz -o "$binary.tmp" \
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
"$binary" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 \
    "$scratch" "$root/tests/fuzz/corpus"
