#!/bin/sh
# The program without a display to show its window on: exit status 1 and a
# message on standard error, never an abort.
#   no_display.sh PROGRAM
program=$1
status=0
# check LABEL EXPECTED COMMAND...: status 1, and standard error is the one line EXPECTED.
check() {
  label=$1; expected=$2; shift 2
  err=$( "$@" 2>&1 >/dev/null ); rc=$?
  if [ $rc -ne 1 ]; then echo "$label: exit status $rc, expected 1"; status=1; fi
  if [ "$err" != "$expected" ]; then
    echo "$label: standard error is not the one line expected"
    echo "  expected: $expected"
    echo "$err" | sed 's/^/  got:      /'
    status=1
  fi
}
name=$(basename "$program")
name=${name%.*}
check "no DISPLAY" "$name: cannot open display: neither DISPLAY nor WAYLAND_DISPLAY is set" \
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program"
check "a DISPLAY with no server" "$name: cannot open display \":64999\"" \
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:64999 "$program"
[ $status -eq 0 ] && echo "no_display: both cases exit 1 with a message"
exit $status
