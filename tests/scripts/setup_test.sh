#!/usr/bin/env bash
# Test of scripts/setup: runs it with stand-ins for dpkg-query, apt-get, sudo and id on a PATH
# that holds nothing else but a few plain tools, and checks the command lines it would run:
# as root (apt-get called directly), as another user (apt-get through sudo), and with nothing
# missing (no package tool called at all). The stand-ins only write what they were asked to a
# log; the stand-in sudo passes on nothing but the stand-in apt-get, so the machine's own
# package tools and services are never reached.
#
# usage: setup_test.sh <path of the setup script>
set -uo pipefail

setup="${1:?usage: setup_test.sh <setup script>}"
[ -f "$setup" ] || { echo "FAIL: no setup script at $setup"; exit 1; }

# A script that names a package tool by its absolute path would bypass the stand-ins: refuse to
# run it at all.
if grep -nE '(/usr)?/s?bin/(apt-get|apt|dpkg|dpkg-query|sudo|id)([^[:alnum:]_.-]|$)' "$setup"; then
  echo "FAIL: the setup script calls a package tool by its absolute path; not run"
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bin="$work/bin"    # the stand-ins
tools="$work/tools" # the only real programs the script may find
mkdir -p "$bin" "$tools"
for t in bash env grep cat; do
  real="$(command -v "$t")" || { echo "FAIL: $t not found"; exit 1; }
  ln -s "$real" "$tools/$t"
done

cat >"$bin/dpkg-query" <<'STAND'
#!/bin/bash
# dpkg-query -W -f='${Status}' <package>: the packages of KV_MISSING (ALL: every one) are not
# installed.
pkg="${!#}"
for m in $KV_MISSING; do
  if [ "$m" = "$pkg" ] || [ "$m" = ALL ]; then
    echo "dpkg-query: no packages found matching $pkg" >&2
    exit 1
  fi
done
printf 'install ok installed'
STAND

cat >"$bin/id" <<'STAND'
#!/bin/bash
if [ "${1:-}" = -u ]; then echo "$KV_FAKE_UID"; else echo "uid=$KV_FAKE_UID"; fi
STAND

cat >"$bin/apt-get" <<'STAND'
#!/bin/bash
echo "apt-get uid=$(id -u) DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} $*" >>"$KV_LOG"
STAND

# Like the real sudo: the command runs as root with the environment reset (kept with -E).
# Only the stand-in apt-get is run (directly or through env VAR=value ...); anything else is
# only logged.
cat >"$bin/sudo" <<'STAND'
#!/bin/bash
echo "sudo $*" >>"$KV_LOG"
keep=
if [ "${1:-}" = -E ]; then keep=1; shift; fi
args=("$@")
i=0
if [ "${args[0]:-}" = env ]; then
  i=1
  while [[ "${args[$i]:-}" == *=* ]]; do i=$((i + 1)); done
fi
[ "${args[$i]:-}" = apt-get ] || exit 0
if [ -n "$keep" ]; then
  KV_FAKE_UID=0 exec "$@"
fi
exec env -i PATH="$PATH" KV_LOG="$KV_LOG" KV_FAKE_UID=0 "$@"
STAND

cat >"$bin/systemctl" <<'STAND'
#!/bin/bash
echo "systemctl $*" >>"$KV_LOG"
STAND
chmod +x "$bin"/*

failures=0
fail() {
  echo "FAIL [$case]: $*"
  failures=$((failures + 1))
}

# run <case> <uid> <missing packages>: runs the script, leaves its log in $log and status in $rc.
run() {
  case="$1"
  log="$work/$case.log"
  : >"$log"
  env -i PATH="$bin:$tools" HOME="$work" KV_LOG="$log" KV_FAKE_UID="$2" KV_MISSING="$3" \
    "$tools/bash" "$setup" >"$work/$case.out" 2>&1
  rc=$?
  if [ "$rc" -ne 0 ]; then
    fail "exit status $rc"
    sed 's/^/    /' "$work/$case.out"
  fi
}

expect_line() {
  grep -qxF -- "$1" "$log" || fail "missing: $1"
}

expect_no() {
  if grep -qE -- "$1" "$log"; then fail "unexpected: $(grep -E -- "$1" "$log" | head -1)"; fi
}

# As root, one package missing: apt-get directly, non-interactive, only that package; no sudo.
run root 0 "libfreexl-dev"
expect_line "apt-get uid=0 DEBIAN_FRONTEND=noninteractive update -qq"
expect_line "apt-get uid=0 DEBIAN_FRONTEND=noninteractive install -y -qq --no-install-recommends libfreexl-dev"
expect_no '^sudo'
[ "$(grep -c '^apt-get' "$log")" -eq 2 ] || fail "apt-get ran $(grep -c '^apt-get' "$log") times, not 2"

# As another user, the Firebird server and one more package missing: apt-get through sudo, as
# root and non-interactive; the system Firebird service is stopped through sudo when it exists.
run user 1000 "firebird3.0-server libfreexl-dev"
expect_line "apt-get uid=0 DEBIAN_FRONTEND=noninteractive update -qq"
expect_line "apt-get uid=0 DEBIAN_FRONTEND=noninteractive install -y -qq --no-install-recommends firebird3.0-server libfreexl-dev"
expect_no '^apt-get uid=1000'
[ "$(grep -c '^sudo.*apt-get' "$log")" -eq 2 ] || fail "apt-get was not run twice through sudo"
if [ -x /etc/init.d/firebird3.0 ]; then
  expect_line "sudo /etc/init.d/firebird3.0 stop"
fi

# A fresh machine: every package is installed, among them those that opening an exported
# workbook (xdg-utils) and the Italian texts of Qt's dialogs (qt6-translations-l10n) need.
run fresh 0 "ALL"
for p in xdg-utils qt6-translations-l10n firebird3.0-server libqt6sql6-ibase; do
  grep -E "^apt-get .* install .*" "$log" | grep -qw -- "$p" || fail "$p is not installed"
done

# Nothing missing: no package tool at all.
run none 1000 ""
expect_no '^(apt-get|sudo)'

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "setup script: all cases passed"
