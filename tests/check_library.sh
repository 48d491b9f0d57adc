#!/bin/sh
# Checks the shared library's ELF interface: its SONAME, a dynamic symbol
# table that defines exactly the two exports, and no run-time dependency but
# the C library (and the math library while it is used).
# usage: check_library.sh LIBRARY ALLOWED_NEEDED...
set -eu
lib=$1
shift
fail=0

soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != libKestravane.so.1 ]; then
  echo "SONAME is '$soname', want libKestravane.so.1"; fail=1
fi

defined=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$defined" != "HighPass Kestravane " ]; then
  echo "defined dynamic symbols are '$defined', want 'HighPass Kestravane '"; fail=1
fi

for needed in $(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  case " $* " in
    *" $needed "*) ;;
    *) echo "unexpected NEEDED entry $needed (allowed: $*)"; fail=1 ;;
  esac
done

[ $fail -eq 0 ] && echo "library interface: ok"
exit $fail
