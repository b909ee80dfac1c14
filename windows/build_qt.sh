#!/usr/bin/env bash
# Builds the static Qt that Quenmar.exe links, from Debian's own qt6-base
# source package, with Debian's MinGW-w64, into a cache outside the tree.
# The cache is keyed by everything that goes into the libraries (the
# configure and build steps below, the patches, the toolchain file, the source
# and host-tool versions, the compiler), so it is reused while they are
# unchanged and rebuilt when any of them changes; messages and the way the
# source is fetched are not part of the key. Prints the Qt prefix on its
# last line.
#
# Usage: windows/build_qt.sh            (QUENMAR_CACHE_DIR overrides the cache)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=${QUENMAR_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quenmar}
toolchain=$here/mingw-w64-x86_64.cmake
patch_files=("$here/qt-6.4-windows-plugin-without-direct2d.patch" "$here/qt-6.4-windows-plugin-without-opengl.patch")

# Core, Gui and Widgets only, with what Quenmar.exe uses and no more. PNG
# decoding is built into QtGui; no image format plugin is built. Fonts come
# from the system (GDI), so no FreeType; no wintab (tablet events), no
# Direct2D or OpenGL paint engines (the dynamic OpenGL loader goes with
# them, and a patch takes out the graphics-card check that the Windows
# plugin made for OpenGL's sake when the first window was created). Only
# the Windows styles: no Fusion, no style sheets. No built-in MIME database
# (nothing asks for a file's type), no tray icon. Relocatable, so that no
# install path is written into the libraries; the source and build paths are
# mapped away and every embedded time is the source package's own date, so
# two builds from the same inputs give the same libraries.
configure_qt() {
  local src=$1 work=$2 prefix=$3
  # --fresh: a resumed build configures as a first one does (a kept cache
  # turns the install folders "./doc" into "doc", which QLibraryInfo
  # compiles in).
  cmake --fresh -S "$src" -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS="-ffile-prefix-map=$work/=" -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$work/=" \
    -DBUILD_SHARED_LIBS=OFF \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_static_runtime=ON -DFEATURE_relocatable=ON \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF \
    -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF -DFEATURE_dbus=OFF \
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF \
    -DFEATURE_icu=OFF -DFEATURE_freetype=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_sessionmanager=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_imageformatplugin=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF -DFEATURE_jpeg=OFF \
    -DFEATURE_movie=OFF -DFEATURE_pdf=OFF \
    -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF \
    -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_calendarwidget=OFF \
    -DFEATURE_wizard=OFF -DFEATURE_columnview=OFF -DFEATURE_fontdialog=OFF \
    -DFEATURE_colordialog=OFF -DFEATURE_filedialog=OFF \
    -DFEATURE_style_fusion=OFF -DFEATURE_style_stylesheet=OFF \
    -DFEATURE_mimetype_database=OFF -DFEATURE_systemtrayicon=OFF
}

build_and_install_qt() {
  local src=$1 work=$2
  # rcc writes this date into the resources it compiles, instead of each
  # file's time on disk.
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Timestamp) \
    cmake --build "$work/build"
  cmake --install "$work/build"
}

# The host tools (moc, rcc, ...) must be the same Qt release as the source.
qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)
compiler=$(x86_64-w64-mingw32-g++-posix --version | head -n 1)
key=$( { declare -f configure_qt build_and_install_qt; cat "${patch_files[@]}" "$toolchain"; echo "$qt_version"
         echo "$compiler"; } | sha256sum | cut -c1-12)
prefix=$cache/qt-$qt_version-mingw-$key

if [ -f "$prefix/.complete" ]; then
  echo "Static Qt for Windows is cached."
  echo "$prefix"
  exit 0
fi

# Debian's source packages from the machine's own mirrors and suites,
# through a private apt configuration: /etc/apt and apt's system lists stay
# as they are.
fetch_source() {
  local dir=$1 apt=$cache/apt
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  rm -f "$apt/sources.list.d/"*
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && sed -n 's/^deb /deb-src /p' "$file" >> "$apt/sources.list.d/source.list"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && sed 's/^Types:.*/Types: deb-src/' "$file" > "$apt/sources.list.d/${file##*/}"
  done
  local options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources.list.d"
                 -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache")
  # The private folders are root's alone; apt's download user cannot write there.
  [ "$(id -u)" -ne 0 ] || options+=(-o APT::Sandbox::User=root)
  apt-get "${options[@]}" update -qq
  (cd "$dir" && apt-get "${options[@]}" source --only-source -qq "qt6-base=$qt_version" >/dev/null)
}

# An interrupted or failed build keeps its work folder and goes on from
# there next time.
work=$cache/work-$key
rm -rf "$prefix"
mkdir -p "$work"
start=$SECONDS

src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')
if [ -z "$src" ] || [ ! -f "$work/.patched" ]; then
  echo "== Fetching Debian's qt6-base $qt_version source"
  rm -rf "$work" && mkdir -p "$work"
  fetch_source "$work"
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')
  for patch_file in "${patch_files[@]}"; do
    patch -d "$src" -p1 --forward --quiet < "$patch_file"
  done
  touch "$work/.patched"
fi

echo "== Configuring a static Qt with only what Quenmar uses"
configure_qt "$src" "$work" "$prefix" > "$work/configure.log" || { tail -n 60 "$work/configure.log"; exit 1; }

echo "== Building Qt (the long step: about 11 minutes on two idle cores, longer beside other builds)"
build_and_install_qt "$src" "$work" > "$work/build.log" 2>&1 || { tail -n 80 "$work/build.log"; exit 1; }

touch "$prefix/.complete"
rm -rf "$work"
echo "Static Qt for Windows built in $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s."
echo "$prefix"
