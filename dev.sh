#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quenmar and runs a stage of its build:
# `bash dev.sh run` builds and starts it, `test` builds it and runs every
# test; `package`, `package-test`, `windows` and `web` build and check the
# other editions; `release` gathers them for download, and `reproducible`
# builds them again elsewhere and compares them byte for byte.
#
# CMake describes the builds and the tests (CMakePresets.json): a stage here
# installs what it needs, makes what CMake cannot (the static Qt, the Debian
# package, the site's archive), and runs its workflow presets.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

# The stages: the packages each needs and the workflow presets it runs
# (package-test runs package's too, and release and reproducible the stages
# of the artifacts). Every stage installs debian/control's Build-Depends
# first, the one list of what building needs. "npm:<folder>" is the folder's
# pinned npm tools, installed into the cache; "lean:<package>" comes without
# the packages it recommends.
E2E="xvfb xdotool x11-utils imagemagick at-spi2-core dbus python3 python3-pyatspi python3-gi python3-xlib"
declare -A PACKAGES=(
  [run]=""
  # The comma-decimal locale of the number tests comes with locales-all.
  # R and its packages compute the statistics' table of cases and read the
  # data forms; nlohmann-json reads the JSON form in the tests.
  [test]="$E2E libgtest-dev libbenchmark-dev nlohmann-json3-dev r-base-core r-cran-metafor r-cran-psych r-cran-pwr
          xauth dbus-x11 icoutils binutils-mingw-w64-x86-64 desktop-file-utils
          appstream libxml2-utils file fonts-dejavu-core locales-all clang libclang-rt-14-dev man-db groff-base
          qt6-wayland sway weston wtype grim libwayland-dev pkg-config"
  [package]="lintian"
  [package-test]="mmdebstrap $E2E"
  # strip-nondeterminism normalises the ZIP.
  [windows]="$E2E qt6-base-dev-tools g++-mingw-w64-x86-64-posix mingw-w64-tools nsis zip python3-pefile
             wine wine64 fonts-liberation xauth xclip strip-nondeterminism"
  # Debian's Emscripten builds the core; the checks drive Debian's Chromium
  # and Firefox ESR.
  [web]="emscripten libfast-float-dev python3 python3-selenium chromium chromium-driver firefox-esr fonts-dejavu-core
         zopfli webp esbuild npm:tests/web"
  [release]="git"
  # The second build's shifted clock, time zone and German locale, and the
  # account of a difference.
  [reproducible]="faketime tzdata locales-all lean:diffoscope-minimal"
)
declare -A WORKFLOWS=(
  [run]="run"
  [test]="test sanitize fuzz"
  [package]="package"
  [package-test]="package package-test"
  [windows]="windows"
  [web]="web"
  [reproducible]="reproducible"
)

# The artifacts of a release: the stage that builds and checks each (its
# files are in build-<stage>/, made by build_<stage> without the checks), the
# file, and what it is for the release notes ("-": compared by
# `reproducible`, not released).
artifacts() {
  local deb short
  deb=$(dpkg-parsechangelog -l debian/changelog -S Version)
  short=$(project_version | cut -d. -f1-2)
  cat <<EOF
package build-package/quenmar_${deb}_amd64.deb the Debian 12 package: sudo apt-get install ./quenmar_${deb}_amd64.deb
package build-package/quenmar-dbgsym_${deb}_amd64.deb -
windows build-windows/Quenmar-${short}-setup.exe the Windows installer (64-bit; /S installs silently)
windows build-windows/Quenmar-${short}-portable.zip Quenmar.exe alone, to run from any folder
windows build-windows/Quenmar.exe the Windows program itself, as the installer and the ZIP hold it
web build-web/Quenmar-${short}-web.tar.gz the web edition, a static site for any web host
EOF
}
artifact_stages() { artifacts | cut -d' ' -f1 | uniq; }

# The Debian packages whose versions shape the artifacts' bytes, named in the
# release notes for whoever rebuilds them.
RELEASE_TOOLS=(g++-12 qt6-base-dev qt6-base-dev-tools libcli11-dev libboost-math-dev cmake ninja-build dpkg-dev debhelper
               binutils g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 nsis strip-nondeterminism perl
               emscripten libfast-float-dev libdragonbox-dev zopfli webp esbuild)

# The presets cannot name this machine's cores.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
CACHE_DIR=${QUENMAR_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quenmar}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_missing() {  # install_missing [--no-install-recommends] <package>...
  local options=() missing=() package
  [ "${1:-}" = --no-install-recommends ] && { options=("$1"); shift; }
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${options[@]}" "${missing[@]}"
  fi
}

# What the stages need, from the table above.
install_for() {  # install_for <stage>...
  if ! command -v dpkg-checkbuilddeps >/dev/null || ! dpkg-checkbuilddeps debian/control 2>/dev/null; then
    echo "Installing the build dependencies of debian/control"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq ./
  fi
  local stage word packages=() lean=() npm=()
  for stage; do
    for word in ${PACKAGES[$stage]}; do
      case $word in
        npm:*) npm+=("${word#npm:}") ;;
        lean:*) lean+=("${word#lean:}") ;;
        *) packages+=("$word") ;;
      esac
    done
  done
  install_missing "${packages[@]}"
  [ ${#lean[@]} -eq 0 ] || install_missing --no-install-recommends "${lean[@]}"
  for word in "${npm[@]}"; do npm_tools "$word"; done
}

# A folder's pinned npm tools (its package-lock.json), kept outside the tree
# under the hash of the lock, so that a fresh clone on the same machine
# installs them once; QUENMAR_WEB_TOOLS names them for the web preset.
npm_tools() {
  # A node that did not come from Debian may bring its own npm; Debian's is
  # a package of its own.
  command -v npm >/dev/null || install_missing npm
  local tools
  tools=$CACHE_DIR/web-tools-$(cat "$1/package.json" "$1/package-lock.json" | sha256sum | cut -c1-16)
  if [ ! -f "$tools/installed" ]; then
    echo "== The test tools of $1"
    rm -rf --one-file-system "$tools"
    mkdir -p "$tools"
    cp "$1/package.json" "$1/package-lock.json" "$tools/"
    (cd "$tools" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
    touch "$tools/installed"
  fi
  export QUENMAR_WEB_TOOLS=$tools
}

workflows() {  # workflows <stage>: the stage's workflow presets, in order
  local preset
  for preset in ${WORKFLOWS[$1]}; do
    echo "== cmake --workflow --preset $preset"
    cmake --workflow --preset "$preset"
  done
}

run() {
  install_for run
  workflows run
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Built build/app_shell/quenmar; there is no display to start it on."
    return 0
  fi
  exec build/app_shell/quenmar
}

test_all() {
  install_for test
  workflows test
}

package() {
  install_for package
  build_package
  workflows package
  local deb
  deb=$(artifacts | sed -n 1p | cut -d' ' -f2)
  echo "Built $deb ($(du -h "$deb" | cut -f1))"
}

package_test() {
  install_for package package-test
  build_package
  workflows package-test
}

windows() {
  install_for windows
  set_source_date
  local record
  record=$(tree_record)
  static_qt
  workflows windows
  printf '%s\n' "$record" >build-windows/source.sha256
  ls -l build-windows/Quenmar.exe build-windows/Quenmar-*-setup.exe build-windows/Quenmar-*-portable.zip
}

web() {
  install_for web
  set_source_date
  local record
  record=$(tree_record)
  # Emscripten's optimiser needs Debian's node modules (acorn), where a node
  # from elsewhere does not look.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  workflows web
  archive_site
  printf '%s\n' "$record" >build-web/source.sha256
  echo "Built build-web/site; serve it with: python3 -m http.server -d build-web/site"
}

# The artifacts without their checks, for `reproducible`: the Debian
# packages, the Windows release, the site's archive.
build_package() {
  set_source_date
  local version source record
  version=$(dpkg-parsechangelog -l debian/changelog -S Version)
  source=build-package/quenmar-${version%-*}
  record=$(tree_record)
  rm -rf --one-file-system build-package
  copy_tree "$source"
  # A compiler cache speeds up the repeat builds when it is there; the
  # package does not depend on it.
  if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
  fi
  # The source package too, so that lintian checks debian/ as well; the
  # upstream tarball is the copied tree without debian/. dpkg takes its dates
  # from SOURCE_DATE_EPOCH and maps the build folder away (dpkg-buildflags).
  tar_normalized -C build-package --exclude="${source##*/}/debian" \
    -cJf "build-package/quenmar_${version%-*}.orig.tar.xz" "${source##*/}"
  (cd "$source" && dpkg-buildpackage --build=source,binary --no-sign -J"$(nproc)")
  printf '%s\n' "$record" >build-package/source.sha256
}

build_windows() {
  set_source_date
  local record
  record=$(tree_record)
  static_qt
  cmake --preset windows
  cmake --build --preset windows
  cpack --preset windows
  printf '%s\n' "$record" >build-windows/source.sha256
}

build_web() {
  set_source_date
  local record
  record=$(tree_record)
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  cmake --preset web
  cmake --build --preset web --target quenmar_site
  archive_site
  printf '%s\n' "$record" >build-web/source.sha256
}

# The static Qt that Quenmar.exe links, built once into the cache by
# windows/build_qt.sh, whose last line is its prefix; the windows preset
# reads it from QUENMAR_WINDOWS_QT. (The script's progress goes on to the log
# as it comes; tee /dev/stderr would reopen, and so empty, a log file.)
static_qt() {
  QUENMAR_WINDOWS_QT=$(bash windows/build_qt.sh | tee >(cat >&2) | tail -n 1)
  export QUENMAR_WINDOWS_QT
  # CMake reads a toolchain file only when it first configures a folder
  # (CMakeSystem.cmake includes it): one configured against another static
  # Qt would go on with that one, so it is configured afresh.
  if [ -d build-windows ] && ! grep -qsF "$QUENMAR_WINDOWS_QT/" build-windows/CMakeFiles/*/CMakeSystem.cmake; then
    rm -rf --one-file-system build-windows/CMakeCache.txt build-windows/CMakeFiles
  fi
}

# The site for download, build-web/Quenmar-<version>-web.tar.gz.
archive_site() {
  local name
  name=Quenmar-$(project_version | cut -d. -f1-2)-web
  tar_normalized -C build-web --transform="s,^site,$name," -cf - site | gzip -9n >"build-web/$name.tar.gz"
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
    find . \( -path ./.git -o -path ./build -o -path './build-*' -o -path ./dist \) -prune -o \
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

# A release: every artifact built from a clean tree of one commit, by its
# stage with the stage's checks, from an empty build folder as anyone
# rebuilding it starts, and gathered into dist/ with release notes and
# SHA256SUMS.
release() {
  local started=$SECONDS
  install_for release
  in_git_clone || { echo "A release is built from a git clone of Quenmar." >&2; return 1; }
  require_clean_tree
  bash tests/resources/check_debian_version.sh debian/changelog "$(project_version)"
  set_source_date
  rm -rf --one-file-system dist
  mkdir -p dist

  local stage
  for stage in $(artifact_stages); do
    echo "== Release: $stage"
    rm -rf --one-file-system "build-$stage"
    "$stage"
  done

  # The notes: the release and its changes as the build configured them from
  # the identity and debian/changelog (every configured tree has them), the
  # files, and the commit to rebuild them from.
  local file what
  {
    cat build-windows/release-notes.txt
    echo
    echo "Files (check them with: sha256sum -c SHA256SUMS):"
    while read -r stage file what; do
      [ "$what" = - ] && continue
      cp "$file" dist/
      printf '  %-30s %s\n' "${file##*/}" "$what"
    done < <(artifacts)
    echo
    echo "Built from commit $(git rev-parse HEAD) ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"
    echo "on Debian 12 (amd64) with these packages; the static Qt of the Windows program"
    echo "is built from the source of this qt6-base:"
    dpkg-query -W -f='  ${Package} ${Version}\n' "${RELEASE_TOOLS[@]}"
    echo "Each file rebuilds from that commit to the same bytes: see \"Verifying a"
    echo "download\" in the README."
  } >dist/RELEASE-NOTES.txt
  (cd dist && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\0' | LC_ALL=C sort -z |
     xargs -0 sha256sum -- >SHA256SUMS && sha256sum --strict -c SHA256SUMS)
  # Nothing the build did may have changed the commit's files.
  require_clean_tree
  echo "== Release $(sed -n 1p dist/RELEASE-NOTES.txt) in dist/, built in $(elapsed "$started"):"
  ls -l dist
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

# Builds the artifacts a second time, from a copy of the tree in another
# folder, a day later by the clock, with another umask, time zone and locale,
# and compares them byte for byte with the first build: the one `package`,
# `windows` and `web` made of this very tree, or one made here when there is
# none. A difference fails, with diffoscope's account of it.
reproducible() {
  # shellcheck disable=SC2046 # one word per stage
  install_for $(artifact_stages) reproducible
  set_source_date
  local record stage
  record=$(tree_record)
  for stage in $(artifact_stages); do
    if ! printf '%s\n' "$record" | cmp -s - "build-$stage/source.sha256"; then
      echo "== The first build: build_$stage (none in build-$stage is of this tree)"
      "build_$stage"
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
     env -u LANG -u LANGUAGE TZ=Pacific/Kiritimati LC_ALL=de_DE.UTF-8 CCACHE_DISABLE=1 NO_FAKE_STAT=1 \
       faketime -f +1d bash dev.sh second-build)
  echo "   (second build: $(elapsed "$started"))"

  # The reproducible preset reads both from the environment.
  export QUENMAR_SECOND_TREE=$second
  QUENMAR_COMPARED_FILES=$(artifacts | cut -d' ' -f2 | paste -sd ';')
  export QUENMAR_COMPARED_FILES
  if ! workflows reproducible; then
    echo "Not reproducible: see above and build-reproducible/; the second tree is kept in $second" >&2
    return 1
  fi
  rm -rf --one-file-system "${second%/quenmar}"
  echo "Every artifact rebuilt to the same bytes."
}

second_build() {
  local stage started
  for stage in $(artifact_stages); do
    started=$SECONDS
    "build_$stage"
    echo "   (build_$stage, second time: $(elapsed "$started"))"
  done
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
