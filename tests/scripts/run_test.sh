#!/usr/bin/env bash
# Test of scripts/run, scripts/build and scripts/test with relative folders, and of the two tools
# scripts/run calls (kelvara_makedb, kelvara_shipfiles) given relative paths: each folder is taken
# from the folder the command is given in.
#
# The scripts are copied into a tree of their own beside a stand-in scripts/setup (so no package
# tool is ever reached), and run on a PATH whose cmake, ctest and xvfb-run are stand-ins that only
# write their command lines to a log. The build folder holds a stand-in Kelvara, which logs how it
# was started, and the real tools, so the program folder is really made: its database, the
# workbook template and the grid layout. Also: without a display the program is not started and
# the output says how to run it under Xvfb; with KELVARA_XVFB=1 it is started through xvfb-run.
#
# usage: run_test.sh <source folder> <kelvara_makedb> <kelvara_shipfiles>
set -uo pipefail

src="${1:?usage: run_test.sh <source folder> <kelvara_makedb> <kelvara_shipfiles>}"
makedb="${2:?missing kelvara_makedb}"
shipfiles="${3:?missing kelvara_shipfiles}"

work="$(realpath "$(mktemp -d)")"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
bin="$work/bin"
cwd="$work/cwd"
log="$work/log"
mkdir -p "$tree/scripts" "$bin" "$cwd"
for s in run build test; do cp "$src/scripts/$s" "$tree/scripts/$s"; done

cat >"$tree/scripts/setup" <<'STAND'
#!/bin/bash
echo "setup" >>"$KV_LOG"
STAND
for t in cmake ctest xvfb-run; do
  cat >"$bin/$t" <<STAND
#!/bin/bash
echo "$t pwd=\$PWD \$*" >>"\$KV_LOG"
STAND
done
chmod +x "$tree/scripts/setup" "$bin"/*

# A build folder at <path> (from $cwd): the stand-in program and library, the real tools.
stand_in_build() {
  local b="$cwd/$1"
  mkdir -p "$b/mainwindow" "$b/about" "$b/database"
  cat >"$b/mainwindow/Kelvara" <<'STAND'
#!/bin/bash
echo "kelvara $0 $*" >>"$KV_LOG"
STAND
  chmod +x "$b/mainwindow/Kelvara"
  echo "stand-in library" >"$b/about/AboutBrenti.so"
  ln -sf "$makedb" "$b/database/kelvara_makedb"
  ln -sf "$shipfiles" "$b/database/kelvara_shipfiles"
}

failures=0
fail() {
  echo "FAIL [$case]: $*"
  failures=$((failures + 1))
}

# run <case> <script> [VAR=value ...] -- [arguments]: runs the script from $cwd with a clean
# environment and the given variables; leaves its status in $rc and its output in $out.
run() {
  case="$1"
  local script="$2"
  shift 2
  local vars=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do vars+=("$1"); shift; done
  [ "${1:-}" = -- ] && shift
  : >"$log"
  out="$work/$case.out"
  # The sanitizers' settings pass through (a sanitizer build's tools run inside).
  local keep=()
  for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do [ -n "${!v:-}" ] && keep+=("$v=${!v}"); done
  (cd "$cwd" && env -i PATH="$bin:/usr/local/bin:/usr/bin:/bin" HOME="$work" KV_LOG="$log" "${keep[@]}" "${vars[@]}" \
    bash "$tree/scripts/$script" "$@") >"$out" 2>&1
  rc=$?
}

expect_ok() {
  if [ "$rc" -ne 0 ]; then
    fail "exit status $rc"
    sed 's/^/    /' "$out"
  fi
}
expect_line() { grep -qxF -- "$1" "$log" || fail "not in the log: $1 (log: $(tr '\n' '|' <"$log"))"; }
expect_file() { [ -s "$1" ] || fail "missing: $1"; }

# scripts/run with relative folders, plain and through "..": the build is configured and built in
# the named folder, the program folder is made there and the program started from it with the
# arguments.
while IFS='|' read -r name build prog abuild aprog; do
  stand_in_build "$abuild"
  run "run-$name" run DISPLAY=:99 KELVARA_BUILD_DIR="$build" KELVARA_PROGRAM_DIR="$prog" -- CODICE 9
  expect_ok
  expect_line "setup"
  grep -qF -- "cmake pwd=$cwd -S $tree -B $cwd/$abuild " "$log" || fail "not configured in $cwd/$abuild: $(cat "$log")"
  grep -qF -- "cmake pwd=$cwd --build $cwd/$abuild " "$log" || fail "not built in $cwd/$abuild"
  expect_line "kelvara $cwd/$aprog/Kelvara CODICE 9"
  for f in Archivio/Quillon.FDB Template_Tabella_Sconti.xls GrigliaLis_Kelvara.ini AboutBrenti.so; do
    expect_file "$cwd/$aprog/$f"
  done
  if grep -q $'\r' "$out"; then fail "a carriage return in the output"; fi
done <<'CASES'
plain|bld|prog|bld|prog
dotdot|./sub/../bld2|sub/../prog2|bld2|prog2
CASES

# No display: nothing is set up, built or started; the output says how to run it under Xvfb.
run no-display run KELVARA_BUILD_DIR=bld KELVARA_PROGRAM_DIR=prog
[ "$rc" -ne 0 ] || fail "exit status 0 without a display"
[ -s "$log" ] && fail "something ran: $(tr '\n' '|' <"$log")"
grep -qF "KELVARA_XVFB=1 scripts/run" "$out" || fail "no advice on KELVARA_XVFB: $(cat "$out")"
grep -qF "xvfb-run -a scripts/run" "$out" || fail "no advice on xvfb-run"

# KELVARA_XVFB=1 without a display: the program runs on a virtual X server.
run xvfb run KELVARA_XVFB=1 KELVARA_BUILD_DIR=bld KELVARA_PROGRAM_DIR=prog -- CODICE
expect_ok
expect_line "xvfb-run pwd=$cwd -a $cwd/prog/Kelvara CODICE"

# scripts/test with a relative build folder: built there, the tests run there.
run test test KELVARA_BUILD_DIR=bld -- -R nulla
expect_ok
grep -qF -- "cmake pwd=$cwd -S $tree -B $cwd/bld " "$log" || fail "not configured in $cwd/bld"
grep -qE -- "^ctest pwd=$cwd/bld --output-on-failure -j [0-9]+ -R nulla$" "$log" || fail "ctest: $(grep ctest "$log")"

# The tools alone, given relative paths from another folder.
case=tools
mkdir -p "$work/altrove/rel/Archivio"
if ! (cd "$work/altrove" && "$makedb" rel/Archivio/Quillon.FDB >"$work/tools.out" 2>&1 &&
  "$shipfiles" ./x/../rel >>"$work/tools.out" 2>&1); then
  fail "a tool failed"
  sed 's/^/    /' "$work/tools.out"
fi
for f in Archivio/Quillon.FDB Template_Tabella_Sconti.xls GrigliaLis_Kelvara.ini; do
  expect_file "$work/altrove/rel/$f"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "run, build and test scripts: all cases passed"
