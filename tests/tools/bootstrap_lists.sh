#!/bin/sh
# tools/bootstrap's lists: what running needs is a part of what testing needs,
# and has no Windows tool chain, no Wine and no test framework.
#   bootstrap_lists.sh BOOTSTRAP
set -u
bootstrap=$1
run=$("$bootstrap" --list run) || { echo "--list run failed"; exit 1; }
test=$("$bootstrap" --list test) || { echo "--list test failed"; exit 1; }
[ -n "$run" ] || { echo "nothing to install for running"; exit 1; }
status=0
for p in $run; do
  echo "$test" | grep -qx "$p" || { echo "$p is installed for running but not for testing"; status=1; }
  case $p in
    *mingw*|wine*|fonts-wine|googletest|libgtest*|libbenchmark*|lintian|wixl|msitools|diffoscope*|xvfb|clang*|libclang-rt*|llvm*)
      echo "$p is a test tool, installed for running"; status=1 ;;
  esac
done
for p in qt6-base-dev cmake g++; do
  echo "$run" | grep -qx "$p" || { echo "$p is needed to build the program but not installed for running"; status=1; }
done
"$bootstrap" --list nonsense >/dev/null 2>&1 && { echo "an unknown purpose was accepted"; status=1; }
[ $status -eq 0 ] && echo "bootstrap_lists: $(echo "$run" | wc -l) packages for running, $(echo "$test" | wc -l) for testing"
exit $status
