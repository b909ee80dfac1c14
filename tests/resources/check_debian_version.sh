#!/bin/bash
# The Debian package is versioned <project version>-<revision>: the newest
# entry of debian/changelog must carry the version of CMakeLists.txt's
# project(), or the package would ship one version under another's name.
#
#   check_debian_version.sh <debian/changelog> <project version>
set -euo pipefail

changelog=$1
project=$2
# The first line of the newest entry reads "quenmar (<version>) <suite>; ...".
newest=$(sed -n '1s/^quenmar (\([^)]*\)) .*/\1/p' "$changelog")
[ -n "$newest" ] || { echo "no 'quenmar (<version>)' entry at the top of $changelog"; exit 1; }
upstream=${newest%-*}
if [ "$upstream" != "$project" ] || [ "$upstream" = "$newest" ]; then
    echo "debian/changelog's newest version is '$newest'; it must be '$project-<revision>'"
    exit 1
fi
echo "debian/changelog: $newest for project version $project"
