#!/bin/sh
# Checks a shared library's ELF interface: its SONAME, a dynamic symbol table
# that defines exactly the documented functions, no run-time dependency but
# the listed libraries, and no initialisers or finalisers.
# usage: check_library.sh LIBRARY SONAME "SYMBOL..." ALLOWED_NEEDED...
set -eu
lib=$1
want_soname=$2
want_symbols=$(printf '%s\n' $3 | sort | tr '\n' ' ')
shift 3
fail=0

soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != "$want_soname" ]; then
  echo "SONAME is '$soname', want $want_soname"; fail=1
fi

defined=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$defined" != "$want_symbols" ]; then
  echo "defined dynamic symbols are '$defined', want '$want_symbols'"; fail=1
fi

for needed in $(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  case " $* " in
    *" $needed "*) ;;
    *) echo "unexpected NEEDED entry $needed (allowed: $*)"; fail=1 ;;
  esac
done

# No initialisers or finalisers: nothing of the module runs at load or unload.
if readelf -d "$lib" | grep -Eq '\((INIT|FINI|INIT_ARRAY|FINI_ARRAY|PREINIT_ARRAY)\)'; then
  echo "the library has initialisers or finalisers:"
  readelf -d "$lib" | grep -E '\((INIT|FINI)'
  fail=1
fi

[ $fail -eq 0 ] && echo "library interface: ok"
exit $fail
