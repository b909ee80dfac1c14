#!/bin/bash
# Compiles the Windows resource script with the MinGW resource compiler, as a
# MinGW build of the executable would, and decompiles the object to check the
# icon group, the manifest and the version record that end up in it.
#
#   check_version_record.sh <quenmar.rc> <work dir> <project version a.b.c.d>
#                           <product name> <company> <release year>
set -euo pipefail

rc=$1
work=$2
version=$3
product=$4
company=$5
year=$6
windres=x86_64-w64-mingw32-windres
command -v "$windres" >/dev/null || { echo "FAIL: $windres is not installed"; exit 1; }

# Without the MinGW C compiler, let the host preprocessor do its job: the
# script includes no headers.
preprocessor=()
command -v x86_64-w64-mingw32-gcc >/dev/null || preprocessor=(--preprocessor=cpp)

mkdir -p "$work"
object=$work/quenmar_rc.o
"$windres" "${preprocessor[@]}" -i "$rc" -O coff -o "$object"
# Leading blanks dropped so that the checks below can match whole lines.
"$windres" -J coff -i "$object" -O rc | sed 's/^[[:space:]]*//' > "$work/decompiled.rc"

IFS=. read -r major minor patch tweak <<< "$version"
copyright="L\"Copyright \\251 $year $company\""

failures=0
expect_line() {
    if ! grep -qxF -- "$1" "$work/decompiled.rc"; then
        echo "missing from the compiled resources: $1"
        failures=$((failures + 1))
    fi
}

# Version record: numbers and strings.
expect_line "FILEVERSION $major, $minor, $patch, $tweak"
expect_line "PRODUCTVERSION $major, $minor, $patch, $tweak"
expect_line 'BLOCK "040904B0"'
expect_line "VALUE \"FileVersion\", \"$major.$minor.$patch.$tweak\""
expect_line "VALUE \"ProductVersion\", \"$major.$minor\""
expect_line "VALUE \"ProductName\", \"$product\""
expect_line "VALUE \"FileDescription\", \"$product\""
expect_line "VALUE \"InternalName\", \"$product\""
expect_line "VALUE \"OriginalFilename\", \"$product.exe\""
expect_line 'VALUE "Release", "Final"'
expect_line "VALUE \"CompanyName\", \"$company\""
expect_line "VALUE \"LegalCopyright\", $copyright"
expect_line "VALUE \"LongVersion\", $copyright"
expect_line 'VALUE "Translation", 0x409, 1200'
# A final release: no debug, prerelease or private-build flag.
if grep -q '^FILEFLAGS ' "$work/decompiled.rc"; then
    echo "the version record carries file flags: $(grep '^FILEFLAGS ' "$work/decompiled.rc")"
    failures=$((failures + 1))
fi

# Icon group 1 with its seven images: "width height colours pad", planes, bits.
expect_line '0, 1, 7,	 /* Has 7 elements.  */'
for entry in '060\060 8' '040\040 8' '020\020 8' '000\000 32' '060\060 32' '040\040 32' '020\020 32'; do
    read -r size bits <<< "$entry"
    if ! grep -qF -- "\"\\$size\\000\\000\", 1, $bits," "$work/decompiled.rc"; then
        echo "icon group has no image \\$size at $bits bits per pixel"
        failures=$((failures + 1))
    fi
done

# Manifest as resource 1 of type RT_MANIFEST, with the file's content.
expect_line '1 24 /* RT_MANIFEST */'
grep -qaF 'PerMonitorV2,PerMonitor' "$object" || { echo "manifest content not in the object"; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; decompiled resources in $work/decompiled.rc"
    exit 1
fi
echo "version record, icon group and manifest compiled as expected"
