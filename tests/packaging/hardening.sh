#!/usr/bin/env bash
# Every executable of a Release build, the launcher and the tests alike,
# carries the distribution's hardening: position independent, relocations
# resolved at start and then read-only, stack guards, and in the programs
# the package ships checked string and memory functions (a test, such as
# tst_winheader, may make no call whose buffer size the compiler knows, and
# then shows no checked function). (Stack clash probes leave no mark a
# reader can see.)
# Usage: hardening.sh EXECUTABLE...
set -uo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/../lib.sh"

for tool in readelf; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (binutils)"; exit 1; }
done
[ $# -gt 0 ] || { echo "FAIL: no executable given"; exit 1; }

for file in "$@"; do
    name=$(basename "$file")
    header=$(readelf -hW "$file")
    dynamic=$(readelf -dW "$file")
    imports=$(readelf --dyn-syms -W "$file" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
    check "$name is a position independent executable" \
        bash -c 'grep -q "Type: *DYN" <<<"$1" && grep -qE "FLAGS_1.*\bPIE\b" <<<"$2"' _ "$header" "$dynamic"
    check "$name binds all symbols at start (-z now)" \
        bash -c 'grep -qE "\(FLAGS\).*\bBIND_NOW\b|FLAGS_1.*\bNOW\b" <<<"$1"' _ "$dynamic"
    check "$name has a read-only relocation segment (-z relro)" \
        bash -c 'readelf -lW "$1" | grep -q GNU_RELRO' _ "$file"
    check "$name guards its stack" grep -qx __stack_chk_fail <<<"$imports"
    case $name in
    tst_*) ;;
    *) check "$name calls checked functions (fortify)" grep -qE '^__[a-z0-9_]+_chk$' <<<"$imports" ;;
    esac
done

summary
