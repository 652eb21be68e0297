#!/usr/bin/env bash
# Installs every Debian package that the build, the application and the tests need.
# Idempotent: packages already present are left alone.
#
#   bash scripts/setup.sh          for make run / make test
#   bash scripts/setup.sh hosts    as well Ardour, for make test-hosts
set -euo pipefail

packages=(
  # build
  cmake g++ pkg-config ccache juce-modules-source libasound2-dev libjack-jackd2-dev
  libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libxext-dev libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev
  fonts-dejavu-core libsoxr-dev
  # build: the user manual from docs/manual.md (HTML with python3-markdown, PDF with WeasyPrint)
  python3 python3-markdown weasyprint
  # build: applies our patches to JUCE's plugin wrappers (cmake/juce_*.patch)
  patch
  # tests (locales: a decimal-comma locale for the state-loading tests)
  libgtest-dev libgmock-dev xvfb xauth jackd2 x11-apps imagemagick xdotool desktop-file-utils locales
  # the renderer's output checked by other readers (soxi, sndfile-info), its peak memory (/usr/bin/time)
  sox sndfile-programs time
  # plugin hosts for tests
  liblilv-dev lilv-utils lv2-dev sordi
  # loudness measurement (EBU R128) in the factory-preset test
  libebur128-dev
  # benchmarks, sanitizers and fuzzing
  libbenchmark-dev valgrind clang libclang-rt-14-dev
  # the shared lv2bench host (../shared/lv2bench) that measures the LV2 build's CPU cost
  libsndfile1-dev
)

# `setup.sh hosts`: also the real hosts of `make test-hosts` (Ardour 7, large, only there).
if [ "${1:-}" = hosts ]; then
  packages+=(ardour python3)
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A locale whose decimal separator is a comma: saved states must load the same under it.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
