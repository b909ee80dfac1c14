#!/bin/bash
# Installs the desktop integration files into a staging root and checks them
# where a freedesktop system looks for them: the launcher entry, the hicolor
# icons, the AppStream metainfo and the manual page, each validated with its
# own tool.
#
#   check_desktop_install.sh <cmake> <build dir> <work dir> <release version a.b>
#                            <application id> <product name> <release date> <docs dir>
set -euo pipefail

cmake=$1
build=$2
work=$3
release=$4
app_id=$5
product=$6
release_date=$7
docs=$8
for tool in desktop-file-validate appstreamcli xmllint man; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

root=$work/root
rm -rf "$root"
DESTDIR=$root "$cmake" --install "$build" --prefix /usr --component desktop >/dev/null
share=$root/usr/share

failures=0
fail() {
    echo "$1"
    failures=$((failures + 1))
}

desktop=$share/applications/$app_id.desktop
metainfo=$share/metainfo/$app_id.metainfo.xml
[ -f "$desktop" ] || fail "not installed: share/applications/$app_id.desktop"
[ -f "$metainfo" ] || fail "not installed: share/metainfo/$app_id.metainfo.xml"

for size in 16 32 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x${size}/apps/$app_id.png
    if [ ! -f "$icon" ]; then
        fail "not installed: hicolor ${size}x${size} icon"
    elif ! file -b "$icon" | grep -q "^PNG image data, $size x $size,"; then
        fail "hicolor ${size}x${size} icon is $(file -b "$icon")"
    fi
done
svg=$share/icons/hicolor/scalable/apps/$app_id.svg
if [ ! -f "$svg" ]; then
    fail "not installed: scalable icon"
elif ! xmllint --noout "$svg"; then
    fail "scalable icon is not well-formed"
fi

if [ -f "$desktop" ]; then
    # Hints are advice; errors and warnings fail.
    report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
    if grep -qE ': (error|warning): ' <<< "$report"; then
        fail "desktop-file-validate: $report"
    fi
    [ -n "$report" ] && echo "$report"
    icon_key=$(sed -n 's/^Icon=//p' "$desktop")
    [ "$icon_key" = "$app_id" ] || fail "desktop entry names icon '$icon_key'"
    name_key=$(sed -n 's/^Name=//p' "$desktop")
    [ "$name_key" = "$product" ] || fail "desktop entry is named '$name_key'"
    exec_key=$(sed -n 's/^Exec=//p' "$desktop")
    [ "$exec_key" = "quenmar" ] || fail "desktop entry runs '$exec_key'"
fi

if [ -f "$metainfo" ]; then
    # Every note fails, down to the pedantic ones, but one: the id keeps the
    # capital of the application id that names the desktop entry and icons.
    report=$(appstreamcli validate --no-net --pedantic --no-color "$metainfo" 2>&1) ||
        fail "appstreamcli validate failed: $report"
    notes=$(grep -E '^[EWIP]: ' <<<"$report" | grep -v ": cid-contains-uppercase-letter $app_id\$" || true)
    [ -z "$notes" ] || fail "appstreamcli validate --pedantic: $notes"
    launchable=$(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' "$metainfo")
    [ "$launchable" = "$app_id.desktop" ] || fail "metainfo launches '$launchable'"
    id=$(xmllint --xpath 'string(/component/id)' "$metainfo")
    [ "$id" = "$app_id" ] || fail "metainfo id is '$id'"
    newest=$(xmllint --xpath 'string(/component/releases/release[1]/@version)' "$metainfo")
    [ "$newest" = "$release" ] || fail "metainfo's newest release is '$newest', the project's is '$release'"
    dated=$(xmllint --xpath 'string(/component/releases/release[1]/@date)' "$metainfo")
    [ "$dated" = "$release_date" ] || fail "metainfo's newest release is dated '$dated', the project's '$release_date'"
    # Every picture of the program in docs/ is a screenshot, and every
    # screenshot is there; docs/web-*.png show the web page instead.
    shown=$(xmllint --xpath '/component/screenshots/screenshot/image/text()' "$metainfo" | sed 's|.*/||' | sort)
    pictures=$(cd "$docs" && ls -- *.png | grep -v '^web-' | sort)
    [ "$shown" = "$pictures" ] || fail "metainfo shows: $(echo $shown); docs/ holds: $(echo $pictures)"
    default=$(xmllint --xpath 'string(/component/screenshots/screenshot[@type="default"]/image)' "$metainfo")
    [ "${default##*/}" = "main-window.png" ] || fail "the default screenshot is '$default'"
fi

manual=$share/man/man1/quenmar.1
if [ ! -f "$manual" ]; then
    fail "not installed: share/man/man1/quenmar.1"
else
    # The same check Debian's package checker makes: any groff warning fails.
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "manual page: $warnings"
    grep -q "^\.TH QUENMAR 1 $release_date \"Quenmar $release\"" "$manual" || fail "manual page header: $(grep '^\.TH' "$manual")"
fi

# The whole installation also puts the program where the entry's Exec finds it.
full=$work/full
rm -rf "$full"
DESTDIR=$full "$cmake" --install "$build" --prefix /usr >/dev/null
[ -x "$full/usr/bin/quenmar" ] || fail "not installed: bin/quenmar"
[ -f "$full/usr/share/applications/$app_id.desktop" ] || fail "the full installation lacks the desktop entry"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; staging root in $root"
    exit 1
fi
echo "desktop integration files installed and valid"
