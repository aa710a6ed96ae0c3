#!/usr/bin/env bash
# Builds one of the parsers' fuzzers with clang's libFuzzer (a separate clang
# invocation, whatever compiler the project uses) and runs it for a bounded
# time over its committed corpus (corpus/<target>/). New inputs go to a
# scratch folder, never into the source tree; a crash, leak or sanitizer
# report fails the run. Exit 77 (skipped) when clang or libFuzzer is missing.
# usage: run-fuzzer.sh <clang++> <source root> <build folder> <seconds> <target> [libFuzzer options...]
# targets: archive, heif, movie, exif, rtf
set -euo pipefail
clang=$1
root=$2
build=$3
seconds=${4:-10}
target=${5:-archive}
shift $(( $# < 5 ? $# : 5 ))

flags=(-std=c++20 -O1 -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
libs=()
extra=()  # sources outside the library's folder
case "$target" in
archive)
    base=$root/foundation
    sources=(archive/ArchiveError archive/SplitData archive/SplitDataReader archive/CompressionMethod zip/ZipLog
             zip/EndOfCentralDirectoryRecord zip/Zip64EndOfCentralDirectoryLocator zip/Zip64EndOfCentralDirectoryRecord
             zip/Zip64ExtendedInformationExtraField archive/ExtensibleDataReader zip/CentralDirectoryFileHeader
             zip/LocalFileHeader zip/ZipFileHeaderFields archive/RawInflater files/FileEntry zip/ZipFile
             archive/UnsafeReadingBuffer gzip/GzipHeader gzip/GzipStream)
    fuzzer=ArchiveFuzzer
    libs=(-lz)
    ;;
heif)
    base=$root/platform
    sources=(media/FourCC)
    for file in "$base"/heif/*.cpp "$base"/heifitems/*.cpp "$base"/heifprops/*.cpp; do
        name=${file#"$base"/}
        # The writer encodes pictures; the parser does not need it.
        [ "$name" = heif/HeifWriter.cpp ] || sources+=("${name%.cpp}")
    done
    fuzzer=HeifBoxFuzzer
    ;;
movie)
    base=$root/platform
    sources=(media/FourCC media/Log)
    for file in "$base"/boxes/*.cpp; do
        name=${file#"$base"/}
        sources+=("${name%.cpp}")
    done
    fuzzer=MovieBoxFuzzer
    extra=("$root/tests/support/TopLevelBoxWalk.cpp")
    ;;
exif)
    base=$root/platform
    sources=(image/ExifMetadata image/StereoMakerNote image/ImageProperties)
    fuzzer=ExifFuzzer
    ;;
rtf)
    base=$root/foundation
    sources=(document/RtfTextReader)
    fuzzer=RtfFuzzer
    read -r -a qt <<< "$(pkg-config --cflags Qt6Core)"
    flags+=(-fPIC "${qt[@]}")
    libs=(-lQt6Core)
    ;;
*)
    echo "run-fuzzer.sh: no fuzzer named $target" >&2
    exit 2
    ;;
esac
flags+=(-I"$base" -I"$root/tests")

files=("$root/tests/fuzz/$fuzzer.cpp" "${extra[@]}")
for source in "${sources[@]}"; do
    files+=("$base/$source.cpp")
done

mkdir -p "$build/$target"
out=$(cd "$build/$target" && pwd)
binary=$out/${target}_fuzzer
# Rebuild only when a source or a header of its library is newer than the binary.
rebuild=1
if [ -x "$binary" ]; then
    rebuild=0
    for file in "${files[@]}" "$base"/*/*.h; do
        if [ "$file" -nt "$binary" ]; then rebuild=1; break; fi
    done
fi
if [ "$rebuild" = 1 ]; then
    launcher=()
    if command -v ccache > /dev/null; then launcher=(ccache); fi
    rm -rf "$out/objects"
    mkdir -p "$out/objects"
    # One compiler per file, all cores at once; object names keep their folder.
    printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} sh -c \
        'f={}; o=$(echo "${f#'"$root"'/}" | tr / _); exec "$@" -c "$f" -o "'"$out/objects"'/${o%.cpp}.o"' sh \
        "${launcher[@]}" "$clang" "${flags[@]}" 2> "$out/build.log" || { cat "$out/build.log"; exit 1; }
    if ! "$clang" -fsanitize=fuzzer,address,undefined "$out"/objects/*.o "${libs[@]}" -o "$binary.tmp" \
        2>> "$out/build.log"; then
        if grep -qi "libclang_rt.fuzzer\|cannot find -lclang" "$out/build.log"; then
            echo "libFuzzer is not available: skipped"
            exit 77
        fi
        cat "$out/build.log"
        exit 1
    fi
    mv "$binary.tmp" "$binary"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$out"
"$binary" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 "$@" \
    "$scratch" "$root/tests/fuzz/corpus/$target"
