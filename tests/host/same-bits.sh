#!/usr/bin/env bash
# Runs the C host and another host on the same cases and fails unless both print the same bits for
# every value (sentinels included) and both succeed. Each command is given whole, with its
# emulator in a cross build.
# Usage: same-bits.sh CASES C_HOST_COMMAND... -- HOST_COMMAND...   (each command is given CASES last)
set -uo pipefail
cases=$1
shift
ref=() host=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do ref+=("$1"); shift; done
[ $# -gt 1 ] || { echo "usage: $0 CASES C_HOST... -- HOST..." >&2; exit 2; }
shift
host=("$@")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"${ref[@]}" "$cases" >"$tmp/c" || { echo "the C host failed"; exit 1; }
# Two hosts that print nothing would agree: the C host must print a value for every call.
[ "$(grep -c . "$tmp/c")" -ge "$(grep -cv '^#' "$cases")" ] || { echo "the C host printed fewer lines than there are calls"; exit 1; }
"${host[@]}" "$cases" >"$tmp/host" || { echo "the host failed: ${host[*]}"; exit 1; }
if ! cmp -s "$tmp/c" "$tmp/host"; then
  echo "the host's values differ from the C host's ($(wc -l <"$tmp/c") values; C host <, host >):"
  diff "$tmp/c" "$tmp/host" | head -20
  exit 1
fi
echo "the same bits as the C host: $(wc -l <"$tmp/c") values of $(grep -cv '^#' "$cases") calls"
