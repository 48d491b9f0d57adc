#!/bin/sh
# Checks Kestravane.dll's tables with objdump -p: exactly HighPass at ordinal
# 1 and Kestravane at ordinal 2; imports from msvcrt.dll alone, malloc and
# free (memcpy and memset allowed); no TLS directory; a few kilobytes.
# usage: check_dll.sh OBJDUMP DLL
set -eu
objdump=$1
dll=$2
fail=0
tables=$("$objdump" -p "$dll")

exports=$(printf '%s\n' "$tables" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\]' |
  sed -E 's/^\s*\[\s*([0-9]+)\]\s+(\S+).*/\1 \2/' | tr '\n' ';')
# objdump numbers the table from 0 (the ordinal base, 1, is added when loading).
case "$exports" in
  "0 HighPass;1 Kestravane;" | "1 HighPass;2 Kestravane;") ;;
  *) echo "export table is '$exports', want HighPass @1 and Kestravane @2"; fail=1 ;;
esac
base=$(printf '%s\n' "$tables" | sed -n 's/^Ordinal Base\s*//p')
[ "$base" = 1 ] || { echo "ordinal base is '$base', want 1"; fail=1; }

dlls=$(printf '%s\n' "$tables" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
[ "$dlls" = "msvcrt.dll " ] || { echo "imports from '$dlls', want msvcrt.dll alone"; fail=1; }
imports=$(printf '%s\n' "$tables" | sed -n '/DLL Name:/,/^$/p' | grep -E '^\s+[0-9a-f]+\s+[0-9]+\s+\S+' |
  awk '{print $3}' | sort | tr '\n' ' ')
for name in $imports; do
  case $name in
    malloc | free | memcpy | memset) ;;
    *) echo "unexpected import $name"; fail=1 ;;
  esac
done
case " $imports" in *" free "*) ;; *) echo "free is not imported"; fail=1 ;; esac
case " $imports" in *" malloc "*) ;; *) echo "malloc is not imported"; fail=1 ;; esac

tls=$(printf '%s\n' "$tables" | grep -E 'Thread Storage Directory' | awk '{print $3}')
case "$tls" in *[!0]*) echo "the DLL has a TLS directory (size $tls)"; fail=1 ;; esac

size=$(wc -c < "$dll")
[ "$size" -le 65536 ] || { echo "the DLL is $size bytes; it should be a few kilobytes"; fail=1; }

[ $fail -eq 0 ] && echo "DLL tables: ok ($size bytes; exports $exports imports $imports)"
exit $fail
