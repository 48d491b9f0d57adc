#!/bin/sh
# The tool's settings against the table every surface shares: each row's
# settings as options (--period, --short-period, --ratio for the table's
# names), one value on standard input. Valid settings filter it; others exit
# with status 2 and exactly "kestravane: MESSAGE" on standard error, from
# the filter's subcommand and from `response` alike.
# usage: settings_cases.sh TOOL SETTINGS_CASES_TSV WORK_DIR
set -u
tool=$1
cases=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
rows=0
tab=$(printf '\t')

while IFS="$tab" read -r settings message; do
  case $settings in '#'* | '') continue ;; esac
  rows=$((rows + 1))
  options=$(printf '%s\n' "$settings" | sed 's/short_period=/--short-period /; s/ratio=/--ratio /; s/^period=/--period /')
  case $settings in period=*) subcommand=highpass ;; *) subcommand=oscillator ;; esac
  want=$(printf '%s\n' "$message" | sed 's/{period}/--period/g; s/{short_period}/--short-period/g; s/{ratio}/--ratio/g')
  for run in "$subcommand" response; do
    [ "$run" = response ] && [ -z "$message" ] && continue  # a valid response is the response test's
    # shellcheck disable=SC2086
    printf '1\n' | "$tool" $run $options > "$work/out" 2> "$work/err"
    status=$?
    if [ -z "$message" ]; then
      [ $status -eq 0 ] || { echo "FAIL: $run $options: exit status $status: $(cat "$work/err")"; failures=$((failures + 1)); }
    else
      [ $status -eq 2 ] && [ "$(cat "$work/err")" = "kestravane: $want" ] || {
        echo "FAIL: $run $options: exit status $status, said '$(cat "$work/err")'; want 2 and 'kestravane: $want'"
        failures=$((failures + 1))
      }
    fi
  done
done < "$cases"

[ $rows -gt 0 ] || { echo "FAIL: no rows in $cases"; exit 1; }
echo "$rows rows, $failures failures"
[ $failures -eq 0 ]
