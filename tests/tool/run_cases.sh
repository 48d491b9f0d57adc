#!/bin/sh
# The kestravane tool, as a person runs it: fixtures against expected output
# files, and bad input against the exit status and message each must give.
# usage: run_cases.sh TOOL DATA_DIR WORK_DIR
set -u
tool=$1
data=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
cases=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# good NAME EXPECTED_FILE ARGS...: runs the tool, compares standard output.
good() {
  name=$1 expected=$2
  shift 2
  cases=$((cases + 1))
  "$tool" "$@" < /dev/null > "$work/$name.out" 2> "$work/$name.err"
  status=$?
  [ $status -eq 0 ] || { fail "$name: exit status $status: $(cat "$work/$name.err")"; return; }
  cmp -s "$work/$name.out" "$data/$expected" ||
    fail "$name: output differs from $expected: $(diff "$work/$name.out" "$data/$expected" | head -5)"
}

# bad NAME STATUS MESSAGE INPUT ARGS...: feeds INPUT (printf format) on
# standard input; the tool must exit with STATUS, say MESSAGE on standard
# error, and leave no output file behind.
bad() {
  name=$1 want_status=$2 message=$3 input=$4
  shift 4
  cases=$((cases + 1))
  printf "$input" | "$tool" "$@" --output "$work/$name.csv" > /dev/null 2> "$work/$name.err"
  status=$?
  [ $status -eq "$want_status" ] || fail "$name: exit status $status, want $want_status"
  grep -qF -- "$message" "$work/$name.err" ||
    fail "$name: message '$(cat "$work/$name.err")' does not say '$message'"
  [ -z "$(ls "$work" | grep "^$name\.csv")" ] || fail "$name: left an output file"
}

good prices          prices.oscillator.csv oscillator --short-period 10 --ratio 3 "$data/prices.csv"
good prices-high     prices.high.csv       highpass --period 8 --column HIGH "$data/prices.csv"
good prices-column-2 prices.open.csv       highpass --period 8 --column 2 "$data/prices.csv"
good semicolon-bom   ticks.highpass.csv    highpass --period 20 "$data/ticks_semicolon.csv"
good quoted-tab      quoted.highpass.csv   highpass --period 12 "$data/quoted_tab.tsv"
good values          values.highpass.csv   highpass --period 5 "$data/values.txt"

#   name              status message                                                   input                  arguments
bad not-a-number      2 "line 3, column 1: found 'abc', which is not a number"           '1\n2\nabc\n'          highpass --period 10
bad named-column      2 "line 3, column 2 'close': found '1.2.3', which is not a number" 'd,close\na,1\nb,1.2.3\n' highpass --period 10
bad nan               2 "'nan': NaN and infinity are not accepted"                       '1\nnan\n'             highpass --period 10
bad infinity          2 "'-inf': NaN and infinity are not accepted"                      '1\n-inf\n'            highpass --period 10
bad too-large         2 "'1e39', outside the single-precision range"                     '1\n1e39\n'            highpass --period 10
bad too-small         2 "'1e-50', outside the single-precision range"                    '1\n1e-50\n'           highpass --period 10
bad empty             2 "the input holds no values"                                      ''                     highpass --period 10
bad header-only       2 "the input holds no values"                                      'date,close\r\n'       highpass --period 10
bad period-zero       2 "--period must be a positive integer"                            '1\n'                  highpass --period 0
bad period-fraction   2 "--period must be a positive integer of at most 2147483647, not '2.5'" '1\n'          highpass --period 2.5
bad ratio-negative    2 "--ratio must be a positive integer"                             '1\n'                  oscillator --short-period 5 --ratio -2
bad long-period       2 "the long period 100000 x 100000 = 10000000000 is above 2147483647" '1\n'             oscillator --short-period 100000 --ratio 100000
bad unknown-column    2 "no column 'volume'; the columns are 1 'date', 2 'close'"        'date,close\na,1\n'    highpass --period 10 --column volume
bad which-column      2 "cannot tell which column holds the values"                      'a,b\n1,2\n'           highpass --period 10
bad short-row         2 "line 3: 1 field(s), but the values are in column 2 'close'"     'date,close\na,1\nb\n' highpass --period 10
bad open-quote        2 "line 2: a quoted field is not closed"                           'close\n"1\n'          highpass --period 10
bad after-quote       2 "text after the closing quote"                                   'close\n"1"x\n'        highpass --period 10
bad no-module         3 "cannot load the Kestravane module; tried:"                      '1\n'                  highpass --period 10 --module /nonexistent/libKestravane.so.1
bad unknown-option    2 "--frobnicate"                                                   '1\n'                  highpass --period 10 --frobnicate
bad no-subcommand     2 "subcommand"                                                     '1\n'

# A short series is a warning, not an error.
cases=$((cases + 1))
printf '1\n2\n3\n4\n5\n6\n' | "$tool" oscillator --short-period 2 --ratio 2 > /dev/null 2> "$work/short.err" ||
  fail "short series: non-zero exit"
grep -qF "warning: 6 values, fewer than 100; the normaliser uses the 6 available" "$work/short.err" ||
  fail "short series: no warning"

# The chart is well-formed SVG with both panels, and written with the table.
cases=$((cases + 1))
"$tool" oscillator --short-period 10 --ratio 3 --svg "$work/chart.svg" --output "$work/chart.csv" \
  "$data/prices.csv" 2> "$work/chart.err" || fail "chart: non-zero exit"
xmllint --noout "$work/chart.svg" 2> "$work/chart.xml.err" || fail "chart: not well-formed: $(head -3 "$work/chart.xml.err")"
[ "$(grep -c '<polyline' "$work/chart.svg")" -eq 2 ] || fail "chart: want two series lines"
cmp -s "$work/chart.csv" "$data/prices.oscillator.csv" || fail "chart: --output differs from standard output"

echo "$((cases - failures)) passed, $failures failed"
[ $failures -eq 0 ]
