#!/bin/sh
# Checks a DLL's tables with objdump -p: exactly the given exports, at
# ordinals 1, 2, ... in that order; imports only from the given DLLs and only
# the given functions, malloc and free among them; no TLS directory; a few
# tens of kilobytes.
# usage: check_dll.sh OBJDUMP DLL "EXPORT..." "DLL_NAME..." "IMPORT..."
set -eu
objdump=$1
dll=$2
want_exports=$3
want_dlls=$(printf '%s\n' $4 | sort | tr '\n' ' ')
allowed_imports=" $5 "
fail=0
tables=$("$objdump" -p "$dll")

exports=$(printf '%s\n' "$tables" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\]' |
  sed -E 's/^\s*\[\s*([0-9]+)\]\s+(\S+).*/\1 \2/' | sort -n | tr '\n' ';')
# objdump numbers the table from 0 (the ordinal base, 1, is added when loading).
from0="" from1="" i=0
for name in $want_exports; do
  from0="$from0$i $name;"
  i=$((i + 1))
  from1="$from1$i $name;"
done
[ "$exports" = "$from0" ] || [ "$exports" = "$from1" ] ||
  { echo "export table is '$exports', want '$from1'"; fail=1; }
base=$(printf '%s\n' "$tables" | sed -n 's/^Ordinal Base\s*//p')
[ "$base" = 1 ] || { echo "ordinal base is '$base', want 1"; fail=1; }

dlls=$(printf '%s\n' "$tables" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
[ "$dlls" = "$want_dlls" ] || { echo "imports from '$dlls', want '$want_dlls'"; fail=1; }
imports=$(printf '%s\n' "$tables" | sed -n '/DLL Name:/,/^$/p' | grep -E '^\s+[0-9a-f]+\s+[0-9]+\s+\S+' |
  awk '{print $3}' | sort | tr '\n' ' ')
for name in $imports; do
  case $allowed_imports in
    *" $name "*) ;;
    *) echo "unexpected import $name"; fail=1 ;;
  esac
done
case " $imports" in *" free "*) ;; *) echo "free is not imported"; fail=1 ;; esac
case " $imports" in *" malloc "*) ;; *) echo "malloc is not imported"; fail=1 ;; esac

tls=$(printf '%s\n' "$tables" | grep -E 'Thread Storage Directory' | awk '{print $3}')
case "$tls" in *[!0]*) echo "the DLL has a TLS directory (size $tls)"; fail=1 ;; esac

size=$(wc -c < "$dll")
[ "$size" -le 131072 ] || { echo "the DLL is $size bytes; it should be a few tens of kilobytes"; fail=1; }

[ $fail -eq 0 ] && echo "DLL tables: ok ($size bytes; exports $exports imports $imports)"
exit $fail
