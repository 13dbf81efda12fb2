#!/usr/bin/env bash
# Checks the loader's warning boxes on Windows itself. Each case puts a copy of
# virOdu.dll and its config.xml (or none) into a folder of the Wine prefix's
# drive C:, builds one report object there through virodu_box_probe, and
# reads the MessageBoxA call from Wine's relay trace, which shows the real
# arguments: owner, text, caption bytes and style. The expected text is the
# folder's own Windows path, so GetModuleFileNameA, the backslash search and
# the append are checked with it. Captions are written here in UTF-8 and
# turned into code page 936 by iconv, so the expected bytes do not come from
# the plug-in's sources.
#
# Usage: check-boxes.sh <virOdu.dll> <virodu_box_probe.exe>
# Needs an initialised WINEPREFIX whose HKCU\Software\Wine\Debug RelayInclude
# is user32.MessageBoxA (test.sh sets that up).
set -euo pipefail
dll=$(realpath "$1")
probe=$(realpath "$2")
wine="$(dirname "$0")/wine-run.sh"
: "${WINEPREFIX:?check-boxes.sh needs WINEPREFIX set to an initialised prefix}"
work="$WINEPREFIX/drive_c/virodu-boxes"
rm -rf "$work"
mkdir -p "$work"

# The bytes on standard input as Wine's debug output quotes a narrow string.
wine_quoted() {
  local out="" b
  for b in $(od -An -v -tu1); do
    case $b in
      92) out+='\\' ;;
      34) out+='\"' ;;
      9) out+='\t' ;;
      10) out+='\n' ;;
      13) out+='\r' ;;
      *)
        if ((b < 32 || b >= 127)); then
          out+=$(printf '\\x%02x' "$b")
        else
          out+=$(printf "\\$(printf '%03o' "$b")")
        fi ;;
    esac
  done
  printf '"%s"' "$out"
}

write_config() {  # folder kind
  case $2 in
    none) ;;
    empty) : >"$1/config.xml" ;;
    # An element left open when its parent closes.
    mismatch) printf '<Functions><Key code="exec"></Functions>\n' >"$1/config.xml" ;;
    root) printf '<functions><Key code="exec"/></functions>\n' >"$1/config.xml" ;;
    # It exists, but no file can be opened under that name.
    folder) mkdir "$1/config.xml" ;;
    good) printf '<Functions><Key code="exec"><attribute param="1"/></Key></Functions>\n' >"$1/config.xml" ;;
    *) echo "check-boxes: unknown config kind $2" >&2; exit 2 ;;
  esac
}

# name | host language | config.xml | caption (UTF-8), empty for no box
cases=(
  "en-missing|English|none|File does not exist"
  "zh-missing|Chinese|none|文件不存在"
  "lower-chinese-missing|chinese|none|File does not exist"
  "zh-empty|Chinese|empty|XMLError:13"
  "en-mismatch|English|mismatch|File format error!"
  "zh-mismatch|Chinese|mismatch|文件格式错误!"
  "en-unopenable|English|folder|File is not exits!"
  "zh-unopenable|Chinese|folder|文件不存在!"
  "en-root|English|root|The file is not an sql drive configuration!"
  "zh-root|Chinese|root|文件不是sql驱动配置!"
  "good|Chinese|good|"
)

passed=0
failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r name language config caption <<<"$row"
  folder="$work/$name"
  mkdir -p "$folder"
  cp "$dll" "$folder/virOdu.dll"
  write_config "$folder" "$config"
  windows_folder="C:\\virodu-boxes\\$name"

  expected=()
  if [ -n "$caption" ]; then
    text=$(printf '%s\\config.xml' "$windows_folder" | wine_quoted)
    quoted_caption=$(printf '%s' "$caption" | iconv -f UTF-8 -t CP936 | wine_quoted)
    expected=("Call user32.MessageBoxA(00000000,PTR $text,PTR $quoted_caption,00000030)")
  fi

  status=0
  VIRODU_WINEDEBUG=+relay "$wine" "$probe" "$windows_folder\\virOdu.dll" "$language" \
    </dev/null >"$folder.out" 2>"$folder.trace" || status=$?
  # Thread id prefix, pointer values and return address vary from run to run.
  mapfile -t actual < <(sed -nE '/^[0-9a-f]+:Call user32\.MessageBoxA\(/{
      s/^[0-9a-f]+://; s/ ret=[0-9a-f]+$//; s/,[0-9a-f]{8} "/,PTR "/g; p}' "$folder.trace")

  problems=()
  ((status == 0)) || problems+=("probe exit code $status")
  [ ! -s "$folder.out" ] || problems+=("log lines: $(tr '\n' ' ' <"$folder.out")")
  [ "${actual[*]-}" = "${expected[*]-}" ] && ((${#actual[@]} == ${#expected[@]})) \
    || problems+=("boxes: expected [${expected[*]-}], got [${actual[*]-}]")
  if ((${#problems[@]})); then
    failed=$((failed + 1))
    printf 'check-boxes: FAIL %s: %s\n' "$name" "${problems[*]}" >&2
  else
    passed=$((passed + 1))
    printf 'check-boxes: ok   %s\n' "$name"
  fi
done
echo "check-boxes: $passed passed, $failed failed"
((failed == 0))
