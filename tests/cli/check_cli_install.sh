#!/bin/bash
# Installs quenmar-cli into a staging root and runs it from there: the program
# in bin, its manual in man1, and the manual rendered without a warning.
#
#   check_cli_install.sh <cmake> <build dir> <work dir>
set -euo pipefail

cmake=$1
build=$2
work=$3

root=$work/root
rm -rf "$root"
DESTDIR=$root "$cmake" --install "$build" --prefix /usr --component cli >/dev/null

failures=0
fail() {
    echo "$1"
    failures=$((failures + 1))
}

program=$root/usr/bin/quenmar-cli
manual=$root/usr/share/man/man1/quenmar-cli.1
[ -x "$program" ] || fail "not installed: bin/quenmar-cli"
[ -f "$manual" ] || fail "not installed: share/man/man1/quenmar-cli.1"

if [ -x "$program" ]; then
    result=$(printf '0.5\n' | "$program" r2z)
    [ "$result" = "+0.549306" ] || fail "installed r2z printed '$result'"
    result=$("$program" ci 0.5 50)
    [ "$result" = "+.257488 +.683256" ] || fail "installed ci printed '$result'"
    # r = .5 from 50 pairs: t = 4 exactly, with 48 degrees of freedom.
    result=$("$program" test 0.5 50)
    [ "${result% *}" = "+4.000000 48" ] || fail "installed test printed '$result'"
    for command in "average --random 0.3:50 0.5:80" "dependent 100 --r12 .3 --r13 .4 --r23 .5" "power 0.3 85" "n 0.3"; do
        # shellcheck disable=SC2086 # the words are separate arguments
        "$program" $command >/dev/null || fail "installed '$command' failed"
    done
fi

# Only the program and its manual belong to this component.
unexpected=$(cd "$root" && find . -type f ! -path ./usr/bin/quenmar-cli ! -path ./usr/share/man/man1/quenmar-cli.1)
[ -z "$unexpected" ] || fail "also installed: $unexpected"

if [ -f "$manual" ] && command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about the manual: $warnings"
    text=$(groff -man -Tutf8 "$manual" 2>/dev/null)
    grep -Eq "quenmar-cli +(-|−) +Fisher" <<<"$text" || fail "the manual does not render its name line"
    for command in test dependent power average; do
        grep -q "quenmar-cli $command" <<<"$text" || fail "the manual has no synopsis of $command"
    done
    grep -q '^\.B 3$' "$manual" || fail "the manual's exit statuses were not filled in"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures problem(s) with the installed quenmar-cli"
    exit 1
fi
echo "quenmar-cli installed and runs from $root"
