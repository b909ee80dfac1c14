#!/usr/bin/python3
"""Reads the built Quenmar.exe back as Windows would see it: a GUI program,
the icon group of seven images, the manifest byte for byte as the source
file, the version record, and no DLL beyond the system's own, nor Direct3D 9.

Usage: check_exe.py EXE --manifest FILE --version A.B.C.D --short-version A.B
                    --company TEXT --copyright TEXT
Exits 0 when every check passes, 1 otherwise.
"""

import argparse
import struct
import sys

import pefile

# DLLs every Windows installation has in System32 (msvcrt.dll is the system's
# own C runtime that MinGW programs use). Anything else would have to ship
# beside the program.
SYSTEM_DLLS = {
    "advapi32.dll", "comdlg32.dll", "d3d11.dll", "d3d9.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll",
    "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "netapi32.dll", "ole32.dll", "oleaut32.dll",
    "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll", "uxtheme.dll",
    "version.dll", "winmm.dll", "ws2_32.dll", "wtsapi32.dll", "authz.dll", "mpr.dll", "shcore.dll",
}
SYSTEM_DLL_PREFIXES = ("api-ms-win-",)

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
# (width, bits per pixel); a width byte of 0 means 256.
ICON_IMAGES = sorted([(48, 8), (32, 8), (16, 8), (256, 32), (48, 32), (32, 32), (16, 32)])


def resources(pe, type_id):
    """{resource id: data} of one resource type, first language of each."""
    found = {}
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for entry in directory.entries if directory else []:
        if entry.id != type_id:
            continue
        for resource in entry.directory.entries:
            language = resource.directory.entries[0]
            found[resource.id] = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("exe")
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--short-version", required=True)
    parser.add_argument("--company", required=True)
    parser.add_argument("--copyright", required=True)
    args = parser.parse_args()

    failures = []

    def expect(what, actual, expected):
        if actual != expected:
            failures.append(f"{what}: expected {expected!r}, found {actual!r}")

    pe = pefile.PE(args.exe)
    expect("machine", pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
    expect("subsystem", pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])

    imported = sorted(entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    foreign = [dll for dll in imported if dll not in SYSTEM_DLLS and not dll.startswith(SYSTEM_DLL_PREFIXES)]
    expect("DLLs outside the system's own", foreign, [])
    if not imported:
        failures.append("the executable imports nothing: not a Windows program as built")
    # Direct3D 9 came only with Qt's graphics-card check, which held the first
    # window back; the static Qt is built without it.
    if "d3d9.dll" in imported:
        failures.append("imports d3d9.dll: the static Qt still has its graphics-card check")

    # Icon group 1: GRPICONDIR (reserved, type 1, count), then one 14-byte
    # entry per image naming an RT_ICON resource.
    groups = resources(pe, RT_GROUP_ICON)
    expect("icon groups", sorted(groups), [1])
    if 1 in groups:
        group = groups[1]
        reserved, kind, count = struct.unpack_from("<HHH", group)
        expect("icon group header", (reserved, kind), (0, 1))
        images, icons = [], resources(pe, RT_ICON)
        for index in range(count):
            width, height, _, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * index)
            images.append((width or 256, bits))
            expect(f"icon image {index} height", height or 256, width or 256)
            if icon_id not in icons or len(icons[icon_id]) != size:
                failures.append(f"icon image {index} (resource {icon_id}, {size} bytes) is missing or truncated")
        expect("icon images (size, bits)", sorted(images), ICON_IMAGES)

    with open(args.manifest, "rb") as source:
        expect("manifest resource 1", resources(pe, RT_MANIFEST).get(1), source.read())

    # Version record: the fixed numbers and the English string table.
    major, minor, patch, tweak = (int(part) for part in args.version.split("."))
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        failures.append("no version record")
    else:
        fixed = pe.VS_FIXEDFILEINFO[0]
        numbers = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                   fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
        expect("file version", numbers, (major, minor, patch, tweak))
        expect("product version", (fixed.ProductVersionMS, fixed.ProductVersionLS),
               (fixed.FileVersionMS, fixed.FileVersionLS))
        expect("file flags (a final release)", fixed.FileFlags & fixed.FileFlagsMask, 0)
        strings = {}
        for info in pe.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                expect("string table language", table.LangID.upper(), b"040904B0")
                strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
        expected = {
            "CompanyName": args.company,
            "FileDescription": "Quenmar",
            "FileVersion": args.version,
            "InternalName": "Quenmar",
            "LegalCopyright": args.copyright,
            "LongVersion": args.copyright,
            "OriginalFilename": "Quenmar.exe",
            "ProductName": "Quenmar",
            "ProductVersion": args.short_version,
            "Release": "Final",
        }
        expect("version strings", strings, expected)

    if failures:
        print("\n".join(failures), file=sys.stderr)
        print(f"{len(failures)} check(s) of {args.exe} failed", file=sys.stderr)
        return 1
    print(f"{args.exe}: GUI subsystem, {len(ICON_IMAGES)} icon images, manifest, version {args.version}, "
          f"imports only {', '.join(imported)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
