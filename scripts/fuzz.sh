#!/usr/bin/env bash
# fuzz.sh [SECONDS] [jpeg | picture]   (default 1200)
# The long run of the call harness: every registered method, property and class
# member called by its declaration with arguments libFuzzer makes, guided by the
# coverage of the plugin and the host, under AddressSanitizer and UBSan (clang,
# 32-bit, in build/fuzz). The corpus grows in build/fuzz/corpus; a finding stops the
# run and is kept in build/fuzz/findings/, and
#   build/linux32/qvx_fuzz build/fuzz/findings/crash-...
# runs it again with every call written out. Without clang's libFuzzer the seeded
# driver runs for the same time instead.
# With "jpeg", the JPEG decoder alone (and libjpeg-turbo in it) is fuzzed instead, its
# corpus (build/fuzz/corpus-jpeg) seeded with the tests' JPEG streams; its findings
# are run again by the same program: build/fuzz/qvx_jpeg_libfuzzer build/fuzz/findings/crash-...
# With "picture", the QuickDraw picture decoder alone (qvx_picture_libfuzzer), its
# corpus in build/fuzz/picture_corpus seeded with the pictures of netpbm,
# ImageMagick and GraphicsMagick that the build makes (build/fuzz/pict_fixtures).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-1200}
target=${2:-calls}
dir=build/fuzz
if [ -e "$(clang -m32 -print-file-name=libclang_rt.fuzzer-i386.a 2>/dev/null)" ] ||
   ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-i386.a >/dev/null 2>&1; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  mkdir -p "$dir/corpus" "$dir/findings"
  # A host out of memory gives no picture, as it would without the sanitizer.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1}
  if [ "$target" = jpeg ]; then
    mkdir -p "$dir/corpus-jpeg"
    cp -n "$dir"/jpeg-fixtures/*.jpg "$dir/corpus-jpeg/"
    exec "$dir/qvx_jpeg_libfuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/findings/" "$dir/corpus-jpeg"
  fi
  if [ "$target" = picture ]; then
    mkdir -p "$dir/picture_corpus"
    cp "$dir"/pict_fixtures/*.pict "$dir/picture_corpus/"
    exec "$dir/qvx_picture_libfuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=60 -rss_limit_mb=3000 \
      -print_final_stats=1 -artifact_prefix="$dir/findings/picture-" "$dir/picture_corpus"
  fi
  exec "$dir/qvx_libfuzzer" -max_total_time="$seconds" -max_len=2048 -len_control=0 -timeout=60 -rss_limit_mb=3000 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/" "$dir/corpus"
fi
[ "$target" != calls ] && { echo "fuzz.sh: no libFuzzer for i386 here"; exit 1; }
echo "fuzz.sh: no libFuzzer for i386 here; the seeded driver runs instead"
cmake --build --preset linux32 --target qvx_fuzz -j2
exec build/linux32/qvx_fuzz --seed "$(date +%s)" --seconds "$seconds"
