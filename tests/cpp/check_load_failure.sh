#!/bin/sh
# Fails unless the test program, pointed at a library that does not exist, fails cleanly: exit
# status 1 (not a signal), a message naming the library, and no test run.
# Usage: check_load_failure.sh [EMULATOR...] TEST_PROGRAM
out=$(TOPLN_LIBRARY=/nonexistent/libTOPLNseasonal.so "$@" 2>&1)
status=$?
if [ "$status" -eq 1 ] && printf '%s\n' "$out" | grep -q 'cannot load TOPLNseasonal from /nonexistent/' &&
   ! printf '%s\n' "$out" | grep -q '^\[ RUN'; then
  echo "no library: exit status 1 and the message, no test run"
  exit 0
fi
echo "expected exit status 1, the message and no test run without the library; got status $status:" >&2
printf '%s\n' "$out" | tail -20 >&2
exit 1
