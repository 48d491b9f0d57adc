#!/bin/sh
# Checks that a public header declares exactly the functions of a library's
# export list, the one list the linker tables are made from.
# usage: check_header.sh HEADER EXPORTS
set -eu
declared=$(grep -o 'KESTRAVANE_CALL [A-Za-z_0-9]*(' "$1" | sed 's/KESTRAVANE_CALL //; s/($//' | sort | tr '\n' ' ')
listed=$(grep -v '^#' "$2" | awk 'NF {print $1}' | sort | tr '\n' ' ')
if [ "$declared" != "$listed" ]; then
  echo "$1 declares '$declared'; $2 lists '$listed'"
  exit 1
fi
echo "header and export list agree: $listed"
