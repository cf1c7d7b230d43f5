#!/usr/bin/env bash
# setup.sh [main | guest | bench | bench-i686]
# Installs what building and testing need on a Debian machine: the 32-bit Linux
# toolchain, the i686 mingw-w64 cross compiler, GoogleTest's sources, libpng for
# both Linux architectures (qvxhost's PNG files), Wine (i386), Xvfb, Chromium, which
# the tests open the gallery page in (headless), Python's Markdown, which renders
# the reference page for the package, and clang with its sanitizer and libFuzzer
# runtimes (the fuzz configuration, which the tests run shortly). Where the kernel
# cannot run 32-bit programs itself, it also installs what scripts/guest.sh needs to
# run them in an emulated PC,
# and registers qemu-user with binfmt_misc for quick local runs. With "main", installs
# only what the main job (scripts/run.sh) needs: the 32-bit toolchain, libpng, Xvfb
# and the 32-bit X library the screen capture loads,
# and qemu-user where the kernel refuses 32-bit programs. With "guest", only the
# emulated PC's packages; with "bench", only what scripts/bench.sh needs (Google
# Benchmark and OpenCV's core and imgproc), "bench-i686" adding their i386 builds.
# Except for "guest" and the benchmarks, it also unpacks Debian's source of libjpeg-turbo
# once into /var/cache/qvx-libjpeg-turbo (both plugins link their own static build of
# it, made by CMake from there), of the version Debian's djpeg has, which the tests
# compare the decoder with.
# Does nothing when all is there.
set -euo pipefail

packages=(cmake ninja-build g++ g++-multilib g++-mingw-w64-i686-posix mingw-w64-i686-dev libpng-dev libpng-dev:i386
          binutils-mingw-w64-i686 libgtest-dev googletest wine wine32:i386 xvfb xauth libxres1:i386 chromium python3
          python3-markdown dpkg-dev libjpeg-turbo-progs netpbm imagemagick graphicsmagick clang libclang-rt-dev)
main_packages=(cmake ninja-build g++ g++-multilib libpng-dev:i386 libx11-6:i386 xvfb xauth dpkg-dev)
guest_packages=(qemu-system-x86 busybox-static)
bench_packages=(cmake ninja-build g++ python3 libbenchmark-dev libopencv-core-dev libopencv-imgproc-dev)
bench_i686_packages=(g++-multilib libbenchmark-dev:i386 libopencv-core-dev:i386 libopencv-imgproc-dev:i386)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

install() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Debian's libjpeg-turbo source, unpacked once into the cache: the version apt offers
# for djpeg (libjpeg-turbo-progs), so that the tests' djpeg and the plugins' decoder are
# the same code. A new version is fetched beside the old, and CMake builds it afresh.
libjpeg_source() {
  local cache=/var/cache/qvx-libjpeg-turbo version folder list
  version=$(apt-cache policy libjpeg-turbo-progs | sed -n 's/^ *Candidate: //p')
  if [ -z "$version" ] || [ "$version" = "(none)" ]; then  # no package lists yet
    $sudo apt-get update -qq
    version=$(apt-cache policy libjpeg-turbo-progs | sed -n 's/^ *Candidate: //p')
  fi
  [ -n "$version" ] && [ "$version" != "(none)" ] || { echo "setup.sh: apt offers no libjpeg-turbo"; exit 1; }
  folder=${version#*:}  # no colon in the path
  [ -f "$cache/$folder/done" ] && [ "$(cat "$cache/current" 2>/dev/null)" = "$folder" ] && return 0
  list=/etc/apt/sources.list.d/qvx-debian-source.sources
  if ! apt-get source --print-uris -qq "libjpeg-turbo=$version" >/dev/null 2>&1; then
    echo "adding Debian's source index ($list)"
    printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm bookworm-updates" \
      "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" | $sudo tee "$list" >/dev/null
    $sudo apt-get update -qq
  fi
  echo "unpacking libjpeg-turbo $version into $cache/$folder"
  $sudo rm -rf "$cache/$folder"
  $sudo mkdir -p "$cache/$folder"
  (cd "$cache/$folder" && $sudo apt-get source -qq "libjpeg-turbo=$version" >/dev/null)
  $sudo sh -c "mv '$cache/$folder'/libjpeg-turbo-*/ '$cache/$folder/source' && touch '$cache/$folder/done' &&
    echo '$folder' > '$cache/current'"
}

case "${1:-}" in
  guest) install "${guest_packages[@]}"; exit 0 ;;
  bench) install "${bench_packages[@]}"; exit 0 ;;
  bench-i686) install "${bench_packages[@]}" "${bench_i686_packages[@]}"; exit 0 ;;
  main) install "${main_packages[@]}"; libjpeg_source ;;
  *) install "${packages[@]}"; libjpeg_source ;;
esac

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'int main(void) { return 0; }' > "$probe/probe.c"
gcc -m32 -static "$probe/probe.c" -o "$probe/probe32"
# Where the kernel refuses 32-bit programs (or QVX_GUEST asks for that path), they
# run through qemu-user, and Wine in the emulated PC of scripts/guest.sh.
if ! "$probe/probe32" 2>/dev/null || [ -n "${QVX_GUEST:-}" ]; then
  echo "32-bit programs run through qemu-i386 here, and Wine in an emulated PC (scripts/guest.sh)"
  if [ "${1:-}" = main ]; then install qemu-user; else install "${guest_packages[@]}" qemu-user; fi
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e "$binfmt/register" ] || $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
  [ -e "$binfmt/qemu-i386" ] || printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:' \
    | $sudo tee "$binfmt/register" >/dev/null
  "$probe/probe32"
fi
