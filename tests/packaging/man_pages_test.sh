#!/usr/bin/env bash
# The man pages format without a single warning (groff -ww) and name every long option the
# program's option table holds.
# Usage: man_pages_test.sh MAN_FOLDER CLI_OPTIONS_SOURCE
set -uo pipefail
man_dir=$1
options_source=$2

if ! command -v groff >/dev/null; then
  echo "SKIP: groff is not installed"
  exit 77
fi

failures=0
for page in "$man_dir"/*.1; do
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  if [[ -n $warnings ]]; then
    echo "FAIL: $page:"
    echo "$warnings"
    failures=$((failures + 1))
  fi
done

cli_page=$(groff -man -Tutf8 "$man_dir/vzmini-cli.1" 2>/dev/null | sed 's/.\x08//g')
for option in $(grep -oE '^ *\{"[a-z-]+",' "$options_source" | grep -oE '[a-z-]+') list info json; do
  if [[ $cli_page != *"--$option"* ]]; then
    echo "FAIL: vzmini-cli.1 does not describe --$option"
    failures=$((failures + 1))
  fi
done

if ((failures > 0)); then
  exit 1
fi
echo "man pages: no warnings, every option of vzmini-cli described"
