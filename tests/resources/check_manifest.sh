#!/bin/bash
# The application manifest is well-formed XML and asks for what the
# executable needs. Elements are matched by name and namespace, since Windows
# ignores a setting in the wrong namespace.
#
#   check_manifest.sh <quenmar.manifest>
set -euo pipefail

manifest=$1
command -v xmllint >/dev/null || { echo "FAIL: xmllint (libxml2-utils) is not installed"; exit 1; }

xmllint --noout "$manifest"

failures=0
expect() {  # <description> <expected value> <XPath 1.0 expression>
    local actual
    actual=$(xmllint --xpath "$3" "$manifest" 2>/dev/null || true)
    if [ "$actual" != "$2" ]; then
        echo "$1: expected '$2', found '$actual'"
        failures=$((failures + 1))
    fi
}
element() {  # <namespace> <local name>
    echo "*[local-name()='$2' and namespace-uri()='$1']"
}
asm1=urn:schemas-microsoft-com:asm.v1
asm3=urn:schemas-microsoft-com:asm.v3
compat=urn:schemas-microsoft-com:compatibility.v1

controls="//$(element $asm1 dependentAssembly)/$(element $asm1 assemblyIdentity)"
expect "common controls" "1" "count($controls[@name='Microsoft.Windows.Common-Controls' and @type='win32'])"
expect "common controls version" "6.0.0.0" "string($controls/@version)"
expect "common controls key" "6595b64144ccf1df" "string($controls/@publicKeyToken)"

expect "execution level" "asInvoker" \
    "string(//$(element $asm3 trustInfo)//$(element $asm3 requestedExecutionLevel)/@level)"

settings="//$(element $asm3 application)/$(element $asm3 windowsSettings)"
expect "dpiAware" "true/pm" \
    "string($settings/$(element http://schemas.microsoft.com/SMI/2005/WindowsSettings dpiAware))"
expect "dpiAwareness" "PerMonitorV2,PerMonitor" \
    "string($settings/$(element http://schemas.microsoft.com/SMI/2016/WindowsSettings dpiAwareness))"

os="//$(element $compat compatibility)/$(element $compat application)/$(element $compat supportedOS)"
expect "supported systems" "4" "count($os)"
# Windows 7, 8, 8.1 and 10.
for id in '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' \
          '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' \
          '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' \
          '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
    expect "supportedOS $id" "1" "count($os[@Id='$id'])"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures manifest check(s) failed"
    exit 1
fi
echo "manifest as expected"
