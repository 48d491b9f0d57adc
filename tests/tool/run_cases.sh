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

# same NAME INPUT EXPECTED ARGS...: INPUT and EXPECTED are printf formats;
# standard output must be EXPECTED byte for byte. Key fields and header
# names come back as they were read (quoted where a CSV needs it, and where
# they start or end with a blank); a high-pass filter's first two results
# are 0, so each case's rows are two at most.
same() {
  name=$1 input=$2 expected=$3
  shift 3
  cases=$((cases + 1))
  printf "$input" | "$tool" "$@" > "$work/$name.out" 2> "$work/$name.err"
  status=$?
  [ $status -eq 0 ] || { fail "$name: exit status $status: $(cat "$work/$name.err")"; return; }
  printf "$expected" > "$work/$name.want"
  cmp -s "$work/$name.out" "$work/$name.want" ||
    fail "$name: wrote $(od -c "$work/$name.out" | head -3), want $(od -c "$work/$name.want" | head -3)"
}

hp="highpass --period 3"
#    name                 input                                  expected output
same blanks-unquoted      'k,close\n x ,1\n'                      'k,close,highpass\n" x ",1,0\n'            $hp
same blanks-quoted        'k,close\n" x ",1\n"  ",2\n'            'k,close,highpass\n" x ",1,0\n"  ",2,0\n'  $hp
same blank-after-quote    'k,close\n"x" ,1\n'                     'k,close,highpass\nx,1,0\n'                $hp
same tabs-around          'k;close\n\tx\t;1\n'                    'k,close,highpass\n"\tx\t",1,0\n'          $hp
same tab-inside           'k;close\na\tb;1\n'                     'k,close,highpass\na\tb,1,0\n'             $hp
same doubled-quotes       'k,close\n"say ""hi""",1\n'             'k,close,highpass\n"say ""hi""",1,0\n'     $hp
same break-first-header   '"a\nb",close\nx,1\n'                   '"a\nb",close,highpass\nx,1,0\n'           $hp
same crlf-first-header    '"a\r\nb";close\r\nx;1\r\n'             '"a\r\nb",close,highpass\nx,1,0\n'         $hp
same break-later-header   'k,"note\nx",close\na,b,1\n'            'k,"note\nx",close,highpass\na,b,1,0\n'    $hp
same break-first-key      'k,close\n"x\ny",1\n'                   'k,close,highpass\n"x\ny",1,0\n'           $hp
same break-later-key      'k,j,close\na,"x\r\ny",1\n'             'k,j,close,highpass\na,"x\r\ny",1,0\n'     $hp
same utf8                 'k,close\n\320\226 \303\251,1\n'        'k,close,highpass\n\320\226 \303\251,1,0\n' $hp
same invalid-utf8         'k,close\n\377\376x,1\n'                'k,close,highpass\n\377\376x,1,0\n'        $hp
same empty-keys           'k,j,close\n,,1\n"","",2\n'             'k,j,close,highpass\n,,1,0\n,,2,0\n'       $hp
same header-blanks        '" k "; Close \na;1\n'                  '" k "," Close ",highpass\na,1,0\n'        $hp
same column-blanks-case   ' Open ,Close\n1,2\n'                   '" Open ",Close,highpass\n1,2,0\n'         $hp --column open
same value-blanks         'k,close\na, 100 \nb,"\t2.5 "\n'        'k,close,highpass\na," 100 ",0\nb,"\t2.5 ",0\n' $hp
same after-value          'k,close,note\na,1, x \n'               'k,close,note,highpass\na,1," x ",0\n'    $hp

# encoded NAME ENCODING MESSAGE INPUT ARGS...: INPUT (a printf format) in
# ENCODING (iconv's name) must be refused at line 1 with MESSAGE, nothing on
# standard output, and no output or chart file left.
encoded() {
  name=$1 encoding=$2 message=$3 input=$4
  shift 4
  cases=$((cases + 1))
  printf "$input" | iconv -f UTF-8 -t "$encoding" > "$work/$name.in"
  "$tool" "$@" "$work/$name.in" > "$work/$name.out" 2> "$work/$name.err"
  status=$?
  "$tool" "$@" "$work/$name.in" --output "$work/$name.csv" --svg "$work/$name.svg" 2> /dev/null
  [ $status -eq 2 ] || fail "$name: exit status $status, want 2"
  grep -qF -- "line 1: the input is $message" "$work/$name.err" ||
    fail "$name: message '$(cat "$work/$name.err")' does not say 'line 1: the input is $message'"
  [ ! -s "$work/$name.out" ] || fail "$name: wrote to standard output"
  [ -z "$(ls "$work" | grep -E "^$name\.(csv|svg)")" ] || fail "$name: left an output file"
}

table='Date\tClose\r\n2024-01-01\t1.5\r\n2024-01-02\t1.6\r\n'
column='1.5\r\n1.6\r\n'
says() { echo "$1 text, and the tool reads UTF-8; convert it first: iconv -f $2 -t UTF-8"; }
#       name                encoding  message                                       input     arguments
encoded utf16-bom           UTF-16    "$(says 'UTF-16 (little-endian)' UTF-16)"     "$table"  $hp
encoded utf16-bom-column    UTF-16    "$(says 'UTF-16 (little-endian)' UTF-16)"     "$table"  $hp --column Close
encoded utf16-one-column    UTF-16    "$(says 'UTF-16 (little-endian)' UTF-16)"     "$column" $hp
encoded utf16le             UTF-16LE  "$(says 'UTF-16 (little-endian)' UTF-16LE)"   "$table"  $hp
encoded utf16le-column      UTF-16LE  "$(says 'UTF-16 (little-endian)' UTF-16LE)"   "$table"  $hp --column 2
encoded utf16be             UTF-16BE  "$(says 'UTF-16 (big-endian)' UTF-16BE)"      "$table"  $hp
encoded utf16be-one-column  UTF-16BE  "$(says 'UTF-16 (big-endian)' UTF-16BE)"      "$column" $hp
encoded utf32-bom           UTF-32    "$(says 'UTF-32 (little-endian)' UTF-32)"     "$table"  $hp
encoded utf32be-column      UTF-32BE  "$(says 'UTF-32 (big-endian)' UTF-32BE)"      "$table"  $hp --column Close
encoded utf32le-one-column  UTF-32LE  "$(says 'UTF-32 (little-endian)' UTF-32LE)"   "$column" $hp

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
