#!/usr/bin/env bash
# The R CMD check filter (tools/check-notes.R) against small check logs: each case passes or
# fails as its line says. Run by tools/r-check.sh before it judges the real log.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The examples as R CMD check writes them: the first that calls terra is "rasterFit".
cat >"$dir/Ex.R" <<'R'
nameEx("aFirst")
x <- 1
nameEx("rasterFit")
r <- terra::rast(nrows = 2, ncols = 2)
nameEx("tidyFit")
y <- 2
R

timing() {  # a check log whose examples NOTE lists one example's seconds: name user system elapsed
  printf '* checking examples ... NOTE\nExamples with CPU (user + system) or elapsed time > 5s\n'
  printf '                user system elapsed\n%s %s %s %s\n* checking tests ... OK\nStatus: 1 NOTE\n' "$@"
}
timed() {  # the same as R writes it when the step's own times are shown: "... [7s/15s] NOTE"
  printf '* checking examples ... [%s] NOTE\nExamples with CPU (user + system) or elapsed time > 5s\n' "$1"
  shift
  printf '                user system elapsed\n%s %s %s %s\n* checking tests ... [9s/20s] OK\nStatus: 1 NOTE\n' "$@"
}
expected='* checking for future file timestamps ... NOTE
unable to verify current time
* checking compiled code ... NOTE
File '"'"'seasonalLeafN/libs/seasonalLeafN.so'"'"':
  Found no calls to: '"'"'R_registerRoutines'"'"', '"'"'R_useDynamicSymbols'"'"'
It is good practice to register native routines and to disable symbol search.
See '"'"'Writing portable packages'"'"' in the '"'"'Writing R Extensions'"'"' manual.
Status: 2 NOTEs'

fails=0
check() {  # check WANT(0 pass, 1 fail) WHAT LOG, with terra's load 3.0 s CPU and 3.1 s elapsed
  local want=$1 what=$2 got=0
  printf '* using log directory %s\n* this is package '"'"'seasonalLeafN'"'"' version '"'"'0.4.0'"'"'\n%s\n' "$dir" "$3" \
    >"$dir/00check.log"
  Rscript tools/check-notes.R "$dir/00check.log" "$dir/Ex.R" 3.0 3.1 >"$dir/out" 2>&1 || got=$?
  [ "$got" -gt 1 ] && got=2
  if [ "$got" = "$want" ]; then echo "ok   $what"; else echo "FAIL $what (exit $got, want $want)"; cat "$dir/out"; fails=1; fi
}
check 0 "the two expected NOTEs" "$expected"
check 1 "an expected NOTE that says more" "${expected/current time/current time
and something else}"
check 0 "the first terra example within 5 s without terra's load" "$(timing rasterFit 4.107 0.059 5.202)"
check 1 "the first terra example over 5 s of its own" "$(timing rasterFit 9.107 0.059 9.202)"
check 1 "another example over 5 s" "$(timing tidyFit 4.107 0.059 5.202)"
check 0 "the first terra example on a busy machine, [s/s] shown" "$(timed 7s/15s rasterFit 3.307 0.059 10.4)"
check 1 "the first terra example on a busy machine, 2 s of its own CPU, 6 s elapsed" "$(timed 7s/15s rasterFit 5.0 0.059 15.0)"
check 1 "another example over 5 s, [s/s] shown" "$(timed 7s/15s tidyFit 4.107 0.059 5.202)"
check 1 "other text in the examples NOTE" $'* checking examples ... NOTE\nsomething else\nStatus: 1 NOTE'
check 1 "a WARNING" $'* checking whether package can be installed ... WARNING\nFound warnings\nStatus: 1 WARNING'
check 1 "a NOTE the status line counts but no result line shows" $'* checking examples ... OK\nStatus: 1 NOTE'
exit "$fails"
