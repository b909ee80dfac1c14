#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quenmar, then builds and starts it
# (`bash dev.sh run`) or builds it and runs every test (`bash dev.sh test`).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

BUILD_DIR=${QUENMAR_BUILD_DIR:-build}
SANITIZE_DIR=${QUENMAR_SANITIZE_DIR:-build-sanitize}
FUZZ_DIR=${QUENMAR_FUZZ_DIR:-build-fuzz}
FUZZ_SECONDS=${QUENMAR_FUZZ_SECONDS:-60}

BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev libgl-dev libgtest-dev libbenchmark-dev)
TEST_PACKAGES=(xvfb xauth xdotool x11-utils imagemagick at-spi2-core dbus dbus-x11 python3 python3-pyatspi python3-gi
               icoutils binutils-mingw-w64-x86-64 desktop-file-utils appstream libxml2-utils file fonts-dejavu-core locales libx11-dev
               clang libclang-rt-14-dev
               qt6-wayland sway weston wtype grim libwayland-dev pkg-config)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
}

# The number tests also run under a comma-decimal locale.
ensure_comma_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    as_root sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    as_root locale-gen >/dev/null
  fi
}

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir"
}

run() {
  install_missing "${BUILD_PACKAGES[@]}"
  configure_and_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENMAR_BUILD_TESTS=OFF -DQUENMAR_BUILD_BENCH=OFF
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Built $BUILD_DIR/app_shell/quenmar; there is no display to start it on."
    return 0
  fi
  exec "$BUILD_DIR/app_shell/quenmar"
}

test_all() {
  install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
  ensure_comma_locale

  echo "== Build and test"
  configure_and_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENMAR_WERROR=ON
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"

  echo "== The same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  configure_and_build "$SANITIZE_DIR" -DCMAKE_BUILD_TYPE=Debug -DQUENMAR_WERROR=ON \
    -DQUENMAR_SANITIZE=address,undefined -DQUENMAR_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0 \
    ctest --test-dir "$SANITIZE_DIR" --output-on-failure -j "$(nproc)"

  if [ -x fuzz/run.sh ]; then
    echo "== Fuzzing the conversion logic for ${FUZZ_SECONDS}s"
    fuzz/run.sh "$FUZZ_DIR" "$FUZZ_SECONDS"
  fi
}

case "${1:-}" in
  run) run ;;
  test) test_all ;;
  *) echo "usage: bash dev.sh run|test" >&2; exit 2 ;;
esac
