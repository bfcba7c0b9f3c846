#!/usr/bin/env bash
# The bash completion of vzmini-cli: every long option of the program's option table, and
# the files each place takes (firmware, .reg files).
# Usage: completion_test.sh COMPLETION_FILE OPTIONS_SOURCE
set -uo pipefail
completion=$(realpath "$1")
options_source=$(realpath "$2")

framework=/usr/share/bash-completion/bash_completion
if [[ ! -r $framework ]]; then
  echo "SKIP: bash-completion is not installed"
  exit 77
fi
# shellcheck disable=SC1090
source "$framework"
# shellcheck disable=SC1090
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch package.zip image.stf image.bin notes.txt devices.reg
mkdir folder

failures=0

# The completions of the last word of a command line, sorted, on one line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _vzmini_cli 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ' -
}

expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  if [[ $got != "$want" ]]; then
    echo "FAIL: '$*' completes to '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}

expect "--registry" vzmini-cli --reg
expect "--info" vzmini-cli --inf
expect "folder image.bin image.stf package.zip" vzmini-cli ""
expect "folder image.bin image.stf package.zip" vzmini-cli --yes --info ""
expect "devices.reg folder" vzmini-cli --registry ""
expect "devices.reg" vzmini-cli --registry dev
expect "notes.txt" vzmini-cli --log no
expect "" vzmini-cli --next ""
expect "" vzmini-cli --port /dev/ttyNO_SUCH_PORT

# Every long option the program takes ({"name", ...} in its table) is offered.
offered=" $(complete_words vzmini-cli --) "
options=$(grep -oE '^ *\{"[a-z-]+",' "$options_source" | grep -oE '[a-z-]+')
if [[ -z $options ]]; then
  echo "FAIL: no options found in $options_source"
  failures=$((failures + 1))
fi
for option in $options; do
  if [[ $offered != *" --$option "* ]]; then
    echo "FAIL: --$option is not offered"
    failures=$((failures + 1))
  fi
done
for option in list info json; do
  [[ $offered == *" --$option "* ]] || { echo "FAIL: --$option is not offered"; failures=$((failures + 1)); }
done

if ((failures > 0)); then
  exit 1
fi
echo "bash completion of vzmini-cli: all cases passed"
