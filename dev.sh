#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quenmar, then builds and starts it
# (`bash dev.sh run`) or builds it and runs every test (`bash dev.sh test`).
# `windows`, `package`, `package-test` and `web` build and check the other
# editions; `release` gathers them for download, and `reproducible` builds
# them again elsewhere and compares them byte for byte.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

# `run` and `test` build apart: each stage configures its own tree with every
# option it depends on, so no cache left by another stage changes what runs.
BUILD_DIR=${QUENMAR_BUILD_DIR:-build}
TEST_DIR=${QUENMAR_TEST_DIR:-build-test}
SANITIZE_DIR=${QUENMAR_SANITIZE_DIR:-build-sanitize}
FUZZ_DIR=${QUENMAR_FUZZ_DIR:-build-fuzz}
FUZZ_SECONDS=${QUENMAR_FUZZ_SECONDS:-60}
WINDOWS_DIR=${QUENMAR_WINDOWS_DIR:-build-windows}

# What building needs is debian/control's Build-Depends (install_build_deps);
# these lists hold only what the tests, the package checks and the cross
# build need beyond it. The comma-decimal locale of the number tests comes
# with locales-all.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev
               xvfb xauth xdotool x11-utils imagemagick at-spi2-core dbus dbus-x11 python3 python3-pyatspi python3-gi
               python3-xlib icoutils binutils-mingw-w64-x86-64 desktop-file-utils appstream libxml2-utils file
               fonts-dejavu-core locales-all clang libclang-rt-14-dev man-db groff-base
               qt6-wayland sway weston wtype grim libwayland-dev pkg-config)
PACKAGE_PACKAGES=(lintian)
E2E_PACKAGES=(xvfb xdotool x11-utils imagemagick at-spi2-core dbus python3 python3-pyatspi python3-gi python3-xlib)
CLEAN_SYSTEM_PACKAGES=(mmdebstrap "${E2E_PACKAGES[@]}")
PACKAGE_DIR=${QUENMAR_PACKAGE_DIR:-build-package}
CLEAN_SYSTEM_DIR=${QUENMAR_CLEAN_SYSTEM_DIR:-build-clean-system}

WEB_DIR=${QUENMAR_WEB_DIR:-build-web}
# Debian's Emscripten builds the core; the checks drive Debian's Chromium and
# Firefox ESR. npm brings only the pinned test tools (tests/web/package-lock.json).
WEB_PACKAGES=(cmake ninja-build g++ emscripten libfast-float-dev python3 python3-selenium chromium chromium-driver
              firefox-esr fonts-dejavu-core zopfli webp)

WINDOWS_PACKAGES=(qt6-base-dev-tools g++-mingw-w64-x86-64-posix mingw-w64-tools nsis zip python3-pefile xmlstarlet
                  wine wine64 fonts-liberation xauth xclip "${E2E_PACKAGES[@]}")
# The Windows packages' normaliser and the release's git; the second build's
# shifted clock, time zones and German locale.
RELEASE_PACKAGES=(strip-nondeterminism git)
REPRODUCIBLE_PACKAGES=(faketime tzdata locales-all)
DIST_DIR=dist
REPRODUCIBLE_DIR=${QUENMAR_REPRODUCIBLE_DIR:-build-reproducible}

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

# debian/control's Build-Depends, the one list of what building needs.
install_build_deps() {
  if ! command -v dpkg-checkbuilddeps >/dev/null || ! dpkg-checkbuilddeps debian/control 2>/dev/null; then
    echo "Installing the build dependencies of debian/control"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq ./
  fi
}

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir"
}

# A run that finds no tests is a failure, never a quiet success; so is a test
# that skipped itself, since this stage installed everything the tests need.
run_tests() {
  local dir=$1; shift
  ctest --test-dir "$dir" --no-tests=error --output-on-failure -j "$(nproc)" "$@" | tee "$dir/ctest.log"
  if grep -q '^The following tests did not run:' "$dir/ctest.log"; then
    echo "Some tests did not run (listed above); that is a failure here." >&2
    return 1
  fi
}

run() {
  install_build_deps
  configure_and_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENMAR_BUILD_TESTS=OFF -DQUENMAR_BUILD_BENCH=OFF \
    -DQUENMAR_SANITIZE=
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Built $BUILD_DIR/app_shell/quenmar; there is no display to start it on."
    return 0
  fi
  exec "$BUILD_DIR/app_shell/quenmar"
}

test_all() {
  install_build_deps
  install_missing "${TEST_PACKAGES[@]}"

  echo "== Build and test"
  configure_and_build "$TEST_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENMAR_WERROR=ON \
    -DQUENMAR_BUILD_TESTS=ON -DQUENMAR_BUILD_BENCH=ON -DQUENMAR_SANITIZE=
  run_tests "$TEST_DIR"

  echo "== The same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  configure_and_build "$SANITIZE_DIR" -DCMAKE_BUILD_TYPE=Debug -DQUENMAR_WERROR=ON \
    -DQUENMAR_SANITIZE=address,undefined -DQUENMAR_BUILD_TESTS=ON -DQUENMAR_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0 \
    run_tests "$SANITIZE_DIR"

  echo "== Fuzzing for ${FUZZ_SECONDS}s"
  sh fuzz/run.sh "$FUZZ_DIR" "$FUZZ_SECONDS"
}

# The version of project() in CMakeLists.txt, e.g. 3.0.0.0.
project_version() {
  sed -n 's/^project(Quenmar VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt
}

# True in a git clone of Quenmar (not in a copy of its files, nor in a
# folder of some other repository).
in_git_clone() {
  command -v git >/dev/null && [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]
}

# The time every artifact records (file dates in the packages): the last
# commit's, so that building a commit again, at any time, gives the same
# bytes. A copy of the tree outside git (the second build of `reproducible`)
# takes it from the environment, else from debian/changelog.
set_source_date() {
  if in_git_clone; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  elif [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
  fi
  export SOURCE_DATE_EPOCH
}

# The files of the source tree, NUL-separated: git's tracked and untracked
# files that it does not ignore, in a clone; everything but the build and
# release folders in a copy.
tree_files() {
  if in_git_clone; then
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done
  else
    find . \( -path ./.git -o -path ./build -o -path './build-*' -o -path "./$DIST_DIR" \) -prune -o \
      ! -type d -printf '%P\0'
  fi
}

# GNU tar writing the same archive of the same files, whoever runs it:
# members in name order, one date (SOURCE_DATE_EPOCH), no owner, modes from
# the owner's.
tar_normalized() {
  tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --mode=go=rX,u+rw,a-s "$@"
}

# The time since <start> (a value of $SECONDS), e.g. "3 min 6 s".
elapsed() {
  local seconds=$((SECONDS - $1))
  echo "$((seconds / 60)) min $((seconds % 60)) s"
}

copy_tree() {  # copy_tree <destination>
  mkdir -p "$1"
  tree_files | tar --null -T - -cf - | tar -xf - -C "$1"
}

# What a build was made from: every file's digest and the date. A build
# whose record matches the tree's is current.
tree_record() {
  tree_files | LC_ALL=C sort -z | xargs -0 -r sha256sum --
  echo "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"
}

windows() {
  build_windows
  echo "== The Windows release under Wine"
  run_tests "$WINDOWS_DIR"
  ls -l "$WINDOWS_DIR"/Quenmar.exe "$WINDOWS_DIR"/Quenmar-*-setup.exe "$WINDOWS_DIR"/Quenmar-*-portable.zip
}

# Quenmar.exe, the installer and the portable ZIP, without their checks.
build_windows() {
  install_build_deps
  install_missing "${WINDOWS_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}"
  set_source_date
  local qt_prefix record
  record=$(tree_record)
  # The script's progress goes on to the log as it comes; its last line is
  # the Qt prefix. (tee /dev/stderr would reopen, and so empty, a log file.)
  qt_prefix=$(bash windows/build_qt.sh | tee >(cat >&2) | tail -n 1)

  echo "== Building Quenmar.exe"
  # CMake reads a toolchain file only when it first configures a folder
  # (CMakeSystem.cmake includes it): one configured against another static
  # Qt would go on with that one.
  local fresh=()
  grep -qsF "$qt_prefix/" "$WINDOWS_DIR"/CMakeFiles/*/CMakeSystem.cmake || fresh=(--fresh)
  configure_and_build "$WINDOWS_DIR" "${fresh[@]}" -DCMAKE_BUILD_TYPE=Release -DQUENMAR_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/windows/mingw-w64-x86_64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQUENMAR_BUILD_TESTS=OFF -DQUENMAR_BUILD_BENCH=OFF -DQUENMAR_BUILD_CLI=OFF -DQUENMAR_BUILD_WINDOWS_CHECKS=ON
  (cd "$WINDOWS_DIR" && cpack)
  printf '%s\n' "$record" >"$WINDOWS_DIR/source.sha256"
}

# The web edition: the static site in $WEB_DIR/site, then its checks in
# Chromium and Firefox and the digit sweep under node.
web() {
  build_web
  # A node that did not come from Debian may bring its own npm; Debian's is
  # a package of its own.
  command -v npm >/dev/null || install_missing npm
  echo "== The digit sweeps and the rest of the checks' build"
  cmake --build "$WEB_DIR"

  echo "== The test tools"
  local tools
  tools=$(web_tools_dir)
  if [ ! -f "$tools/installed" ]; then
    rm -rf --one-file-system "$tools"
    mkdir -p "$tools"
    cp tests/web/package.json tests/web/package-lock.json "$tools/"
    (cd "$tools" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
    touch "$tools/installed"
  fi

  echo "== The site in Chromium and Firefox, the digits under node"
  run_tests "$WEB_DIR"
  echo "Built $WEB_DIR/site; serve it with: python3 -m http.server -d $WEB_DIR/site"
}

# The pinned test tools, kept outside the tree under the hash of their lock
# file, so that a fresh clone on the same machine installs them once.
web_tools_dir() {
  local cache=${QUENMAR_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quenmar}
  echo "$cache/web-tools-$(cat tests/web/package.json tests/web/package-lock.json | sha256sum | cut -c1-16)"
}

# The site and its archive for download, $WEB_DIR/Quenmar-<version>-web.tar.gz,
# without the checks: its files in name order, with one date and no owner.
build_web() {
  install_missing "${WEB_PACKAGES[@]}"
  # Emscripten's optimiser needs Debian's node modules (acorn), where a node
  # from elsewhere does not look.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  set_source_date
  local record name
  record=$(tree_record)
  echo "== Building the site"
  cmake -S . -B "$WEB_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DQUENMAR_WERROR=ON -DQUENMAR_WEB_TOOLS="$(web_tools_dir)"
  cmake --build "$WEB_DIR" --target quenmar_site
  name=Quenmar-$(project_version | cut -d. -f1-2)-web
  tar_normalized -C "$WEB_DIR" --transform="s,^site,$name," -cf - site | gzip -9n >"$WEB_DIR/$name.tar.gz"
  printf '%s\n' "$record" >"$WEB_DIR/source.sha256"
}

# Builds the Debian package from a copy of the working tree (dpkg-buildpackage
# writes next to the tree it builds, so the copy keeps the results in
# $PACKAGE_DIR) and holds it to lintian: any tag that is not overridden with
# its reason in debian/ fails, down to the pedantic ones.
package() {
  build_package
  local version
  version=$(dpkg-parsechangelog -l debian/changelog -S Version)
  echo "== lintian"
  lintian --info --display-info --display-experimental --pedantic --fail-on error,warning,info,pedantic \
    "$PACKAGE_DIR/quenmar_${version}_amd64.changes"
  echo "Built $PACKAGE_DIR/quenmar_${version}_amd64.deb ($(du -h "$PACKAGE_DIR/quenmar_${version}_amd64.deb" | cut -f1))"
}

# The source and binary packages, without lintian. dpkg takes its dates from
# SOURCE_DATE_EPOCH and maps the build folder away (dpkg-buildflags).
build_package() {
  install_build_deps
  install_missing "${PACKAGE_PACKAGES[@]}"
  set_source_date
  local version source record
  version=$(dpkg-parsechangelog -l debian/changelog -S Version)
  source=$PACKAGE_DIR/quenmar-${version%-*}
  record=$(tree_record)
  rm -rf --one-file-system "$PACKAGE_DIR"
  copy_tree "$source"
  # A compiler cache speeds up the repeat builds when it is there; the
  # package does not depend on it.
  if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
  fi
  # The source package too, so that lintian checks debian/ as well; the
  # upstream tarball is the copied tree without debian/.
  tar_normalized -C "$PACKAGE_DIR" --exclude="${source##*/}/debian" \
    -cJf "$PACKAGE_DIR/quenmar_${version%-*}.orig.tar.xz" "${source##*/}"
  (cd "$source" && dpkg-buildpackage --build=source,binary --no-sign -J"$(nproc)")
  printf '%s\n' "$record" >"$PACKAGE_DIR/source.sha256"
}

# The package on a clean Debian 12 system: installed with apt into a minimal
# root, started on a private X server, then purged without a trace.
package_test() {
  package
  install_missing "${CLEAN_SYSTEM_PACKAGES[@]}"
  as_root bash tests/package/clean_system_test.sh "$PACKAGE_DIR"/quenmar_*_amd64.deb "$CLEAN_SYSTEM_DIR"
}

# A release: every artifact built from a clean tree of one commit, checked as
# `package`, `windows` and `web` check it, and gathered into dist/ with
# release notes and SHA256SUMS. Each artifact is one function below that
# builds and checks it and hands its files to release_file; a new artifact is
# one more function in this list (and, for `reproducible`, its build in
# SECOND_BUILDS and its files in reproducible_files).
RELEASE_ARTIFACTS=(release_deb release_windows release_web)
RELEASE_FILES=()
# The Debian packages whose versions shape the artifacts' bytes, named in the
# notes for whoever rebuilds them.
RELEASE_TOOLS=(g++-12 qt6-base-dev qt6-base-dev-tools libcli11-dev libboost-math-dev cmake ninja-build dpkg-dev debhelper
               binutils g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 nsis strip-nondeterminism xmlstarlet perl
               emscripten libfast-float-dev zopfli webp)

release_deb() {
  package
  local deb
  deb=quenmar_$(dpkg-parsechangelog -l debian/changelog -S Version)_amd64.deb
  release_file "$PACKAGE_DIR/$deb" "the Debian 12 package: sudo apt-get install ./$deb"
}

release_windows() {
  # From an empty build folder, as anyone rebuilding the release starts.
  rm -rf --one-file-system "$WINDOWS_DIR"
  windows
  local exe=$WINDOWS_DIR/Quenmar.exe setup zip
  setup=$(echo "$WINDOWS_DIR"/Quenmar-*-setup.exe)
  zip=$(echo "$WINDOWS_DIR"/Quenmar-*-portable.zip)
  # The ZIP must hold the very program that the checks read.
  unzip -p "$zip" Quenmar.exe | cmp -s - "$exe" ||
    { echo "The Quenmar.exe in ${zip##*/} is not the checked $exe" >&2; return 1; }
  release_file "$setup" "the Windows installer (64-bit; /S installs silently)"
  release_file "$zip" "Quenmar.exe alone, to run from any folder"
  release_file "$exe" "the Windows program itself, as the installer and the ZIP hold it"
}

release_web() {
  # From an empty build folder, as anyone rebuilding the release starts.
  rm -rf --one-file-system "$WEB_DIR"
  web
  release_file "$(echo "$WEB_DIR"/Quenmar-*-web.tar.gz)" "the web edition, a static site for any web host"
}

release_file() {  # release_file <file> <what it is, for the notes>
  cp "$1" "$DIST_DIR/"
  RELEASE_FILES+=("$(printf '  %-30s %s' "${1##*/}" "$2")")
}

# The tree must be a commit and nothing else: no change, no untracked file.
require_clean_tree() {
  local changes
  changes=$(git status --porcelain)
  if [ -n "$changes" ]; then
    printf 'The working tree differs from commit %s; a release is built from a commit alone:\n%s\n' \
      "$(git rev-parse --short HEAD)" "$changes" >&2
    return 1
  fi
}

release() {
  local started=$SECONDS
  in_git_clone || { echo "A release is built from a git clone of Quenmar." >&2; return 1; }
  require_clean_tree
  bash tests/resources/check_debian_version.sh debian/changelog "$(project_version)"
  set_source_date
  rm -rf --one-file-system "$DIST_DIR"
  mkdir -p "$DIST_DIR"

  local artifact
  for artifact in "${RELEASE_ARTIFACTS[@]}"; do
    echo "== Release: $artifact"
    "$artifact"
  done

  # The notes: the release and its changes as the build configured them from
  # the identity and debian/changelog (every configured tree has them), the
  # files, and the commit to rebuild them from.
  {
    cat "$WINDOWS_DIR/release-notes.txt"
    echo
    echo "Files (check them with: sha256sum -c SHA256SUMS):"
    printf '%s\n' "${RELEASE_FILES[@]}"
    echo
    echo "Built from commit $(git rev-parse HEAD) ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"
    echo "on Debian 12 (amd64) with these packages; the static Qt of the Windows program"
    echo "is built from the source of this qt6-base:"
    dpkg-query -W -f='  ${Package} ${Version}\n' "${RELEASE_TOOLS[@]}"
    echo "Each file rebuilds from that commit to the same bytes: see \"Verifying a"
    echo "download\" in the README."
  } >"$DIST_DIR/RELEASE-NOTES.txt"
  (cd "$DIST_DIR" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\0' | LC_ALL=C sort -z |
     xargs -0 sha256sum -- >SHA256SUMS && sha256sum --strict -c SHA256SUMS)
  # Nothing the build did may have changed the commit's files.
  require_clean_tree
  echo "== Release $(sed -n 1p "$DIST_DIR/RELEASE-NOTES.txt") in $DIST_DIR/," \
    "built in $(elapsed "$started"):"
  ls -l "$DIST_DIR"
}

# The artifacts `reproducible` builds a second time (their build functions)
# and the files it compares, relative to the builds' default folders.
SECOND_BUILDS=(build_package build_windows build_web)
reproducible_files() {
  local version file
  version=$(dpkg-parsechangelog -l debian/changelog -S Version)
  echo "build-package/quenmar_${version}_amd64.deb"
  echo "build-package/quenmar-dbgsym_${version}_amd64.deb"
  for file in "$WINDOWS_DIR"/Quenmar.exe "$WINDOWS_DIR"/Quenmar-*-setup.exe "$WINDOWS_DIR"/Quenmar-*-portable.zip; do
    echo "build-windows/${file##*/}"
  done
  for file in "$WEB_DIR"/Quenmar-*-web.tar.gz; do
    echo "build-web/${file##*/}"
  done
}

# Builds the .deb, the Windows artifacts and the site's archive a second
# time, from a copy of the tree in another folder, a day later by the clock,
# with another umask, time zone and locale, and compares them byte for byte
# with the first build: the one `package`, `windows` and `web` made of this
# very tree, or one made here when there is none. A difference fails, with
# diffoscope's account of it.
reproducible() {
  install_build_deps
  install_missing "${PACKAGE_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}" \
    "${REPRODUCIBLE_PACKAGES[@]}"
  set_source_date
  local record build dir
  record=$(tree_record)
  for build in build_package:"$PACKAGE_DIR" build_windows:"$WINDOWS_DIR" build_web:"$WEB_DIR"; do
    dir=${build#*:}
    if ! printf '%s\n' "$record" | cmp -s - "$dir/source.sha256"; then
      echo "== The first build: ${build%%:*} (none in $dir is of this tree)"
      "${build%%:*}"
    fi
  done

  local second started=$SECONDS
  second=$(mktemp -d -t quenmar-second.XXXXXX)/quenmar
  copy_tree "$second"
  echo "== The second build: in $second, the clock a day ahead, umask 0077, TZ=Pacific/Kiritimati," \
    "LC_ALL=de_DE.UTF-8, no compiler cache"
  # Only what names the date (SOURCE_DATE_EPOCH, from the commit) is kept;
  # the build folders are the copy's own. NO_FAKE_STAT: files keep their real
  # dates, or the copy's would lie in the future and ninja rebuild forever.
  (cd "$second" && umask 0077 &&
     env -u QUENMAR_PACKAGE_DIR -u QUENMAR_WINDOWS_DIR -u QUENMAR_WEB_DIR -u LANG -u LANGUAGE \
       TZ=Pacific/Kiritimati LC_ALL=de_DE.UTF-8 CCACHE_DISABLE=1 NO_FAKE_STAT=1 \
       faketime -f +1d bash dev.sh second-build)
  echo "   (second build: $(elapsed "$started"))"

  echo "== Comparing the two builds byte for byte"
  rm -rf --one-file-system "$REPRODUCIBLE_DIR"
  mkdir -p "$REPRODUCIBLE_DIR"
  local file first failed=0
  while IFS= read -r file; do
    first=$file
    case $file in
      build-package/*) first=$PACKAGE_DIR/${file#build-package/} ;;
      build-windows/*) first=$WINDOWS_DIR/${file#build-windows/} ;;
      build-web/*) first=$WEB_DIR/${file#build-web/} ;;
    esac
    compare_builds "$first" "$second/$file" || failed=1
  done < <(reproducible_files)
  if [ "$failed" -ne 0 ]; then
    echo "Not reproducible: see above and $REPRODUCIBLE_DIR/; the second tree is kept in $second" >&2
    return 1
  fi
  rm -rf --one-file-system "${second%/quenmar}"
  echo "Every artifact rebuilt to the same bytes."
}

second_build() {
  local build started
  for build in "${SECOND_BUILDS[@]}"; do
    started=$SECONDS
    "$build"
    echo "   ($build, second time: $(elapsed "$started"))"
  done
}

compare_builds() {  # compare_builds <first> <second>
  local name=${1##*/}
  [ -f "$1" ] || { echo "FAIL: the first build has no $1" >&2; return 1; }
  [ -f "$2" ] || { echo "FAIL: the second build has no $name" >&2; return 1; }
  if cmp -s "$1" "$2"; then
    echo "same bytes: $name ($(stat -c %s "$1") bytes, sha256 $(sha256sum <"$1" | cut -d' ' -f1))"
    return 0
  fi
  echo "DIFFERENT: $name ($(stat -c %s "$1") and $(stat -c %s "$2") bytes); diffoscope says why:" >&2
  if ! dpkg-query -W -f='${Status}' diffoscope-minimal 2>/dev/null | grep -q "install ok installed"; then
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends diffoscope-minimal
  fi
  local report=$REPRODUCIBLE_DIR/$name.diffoscope.txt
  diffoscope --text "$report" "$1" "$2" >/dev/null 2>&1 || true
  head -n 150 "$report" >&2
  echo "(the whole report: $report)" >&2
  return 1
}

case "${1:-}" in
  run) run ;;
  test) test_all ;;
  windows) windows ;;
  web) web ;;
  package) package ;;
  package-test) package_test ;;
  release) release ;;
  reproducible) reproducible ;;
  # The second build of `reproducible`, run by it in a copy of the tree.
  second-build) second_build ;;
  *) echo "usage: bash dev.sh run|test|package|package-test|windows|web|release|reproducible" >&2; exit 2 ;;
esac
