#!/usr/bin/env bash
# Checks a built virOdu.dll the way a host's loader sees it: a PE32 image for
# Intel 80386 whose export table names registReport and nothing else,
# undecorated, and whose imports are system DLLs only (libgcc, libstdc++ and
# winpthread are linked in, see cmake/mingw-w64-i686.cmake). Programs given
# after the DLL get the import check too: they share the DLL's runtime only
# if neither needs a MinGW runtime DLL.
#
# Usage: check-dll.sh <virOdu.dll> [program.exe ...]
set -euo pipefail
objdump=i686-w64-mingw32-objdump
# The C runtime of MinGW-w64's default configuration and the Win32 API itself.
system_dlls="kernel32.dll user32.dll msvcrt.dll"
failed=0
fail() { echo "check-dll: $*" >&2; failed=1; }

check_imports() {
  local image=$1 dll
  while read -r dll; do
    case " $system_dlls " in
      *" ${dll,,} "*) ;;
      *) fail "$image imports $dll, which is no system DLL" ;;
    esac
  done < <("$objdump" -p "$image" | sed -n 's/^[[:space:]]*DLL Name: //p')
}

dll=$1; shift
headers=$("$objdump" -f "$dll")
grep -q "file format pei-i386" <<<"$headers" || fail "$dll is not a PE image for i386"
grep -q "^architecture: i386," <<<"$headers" || fail "$dll is not built for Intel 80386"
private=$("$objdump" -p "$dll")
grep -Eq "^Magic[[:space:]]+010b[[:space:]]+\(PE32\)" <<<"$private" || fail "$dll is not PE32"
# The name table: the lines after its heading up to the first blank line.
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/{/^[[:space:]]\{1,\}\[/p}' <<<"$private" \
          | sed -E 's/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+//')
[ "$exports" = "registReport" ] || fail "$dll exports [${exports//$'\n'/, }], not registReport alone"
count=$(sed -nE 's/^[[:space:]]*Export Address Table[[:space:]]+([0-9a-f]{8})$/\1/p' <<<"$private" | head -n1)
[ "$count" = "00000001" ] || fail "$dll has ${count:-no} export address entries, not 1"
check_imports "$dll"
for program in "$@"; do check_imports "$program"; done

if ((failed)); then exit 1; fi
echo "check-dll: $dll is PE32 i386, exports registReport only, imports only ${system_dlls// /, }"
