#!/bin/sh
# Fails unless the shared library's dynamic symbol table defines exactly one symbol: TOPLNseasonal.
# Usage: check_exports.sh LIBRARY [NM]
lib=$1
nm=${2:-nm}
syms=$("$nm" -D --defined-only "$lib" | awk '{print $NF}' | sort)
if [ "$syms" = "TOPLNseasonal" ]; then
  echo "exports: TOPLNseasonal"
  exit 0
fi
echo "expected only TOPLNseasonal to be exported by $lib, found:" >&2
echo "$syms" >&2
exit 1
