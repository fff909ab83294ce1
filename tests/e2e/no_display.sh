#!/bin/sh
# The program without a display to show its window on: exit status 1 and a
# message on standard error, never an abort.
#   no_display.sh PROGRAM
program=$1
status=0
check() {
  label=$1; shift
  err=$( "$@" 2>&1 >/dev/null ); rc=$?
  if [ $rc -ne 1 ]; then echo "$label: exit status $rc, expected 1"; status=1; fi
  case "$err" in
    *"cannot open display"*) ;;
    *) echo "$label: no 'cannot open display' on standard error: $err"; status=1 ;;
  esac
}
check "no DISPLAY" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program"
check "a DISPLAY with no server" env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:64999 "$program"
[ $status -eq 0 ] && echo "no_display: both cases exit 1 with a message"
exit $status
