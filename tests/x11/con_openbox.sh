#!/usr/bin/env bash
# Runs a command on a fresh Xvfb screen with the openbox window manager on it (the frames, title
# bars and work area a user's desktop has): con_openbox.sh <width>x<height> <openbox rc.xml> <command...>
# The command starts once openbox has taken the screen; openbox and Xvfb end with it.
set -euo pipefail
if [ "${1:-}" = "--sullo-schermo" ]; then
  # Inside xvfb-run: openbox first, then the command.
  rc="$2"; shift 2
  openbox --sm-disable --config-file "$rc" >/dev/null 2>&1 &
  wm=$!
  trap 'kill "$wm" 2>/dev/null || true' EXIT
  # A window manager announces itself on the root window.
  pronto=no
  for _ in $(seq 1 300); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then pronto=yes; break; fi
    sleep 0.1
  done
  if [ "$pronto" != yes ]; then
    echo "con_openbox: openbox did not start" >&2
    exit 1
  fi
  "$@"
  exit $?
fi
size="$1"; rc="$(realpath "$2")"; shift 2
exec xvfb-run -a -s "-screen 0 ${size}x24 -dpi 96 -nolisten tcp" bash "$0" --sullo-schermo "$rc" "$@"
