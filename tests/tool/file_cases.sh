#!/bin/bash
# The kestravane tool and the files around it: line ends, where outputs go
# (devices, FIFOs, links, permissions), interrupted and failed runs, valid
# charts, the exports traders have, missing bars and late errors. Each case
# checks the exit status, the message and what is left on disk.
# usage: file_cases.sh TOOL WORK_DIR
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
failures=0
cases=0

fail() {
  echo "FAIL: $case: $*"
  failures=$((failures + 1))
}
start() {
  case=$1
  cases=$((cases + 1))
  mkdir -p "$work/$case"
  cd "$work/$case" || exit 1
}
# Nothing but the named files may be in the case's folder.
only() {
  left=$(ls -A | sort | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  [ "$left" = "$want" ] || fail "left on disk: '$left', want '$want'"
}
status_is() { [ "$1" -eq "$2" ] || fail "exit status $1, want $2"; }
says() { grep -qF -- "$1" err || fail "message '$(head -c 300 err)' does not say '$1'"; }
rows() { [ "$(($(wc -l < "$1") - 1))" -eq "$2" ] || fail "$1 has $(($(wc -l < "$1") - 1)) rows, want $2"; }
# A series of n values, one per line.
series() { seq 1 "$1" | awk '{ printf "%.2f\n", 100 + ($1 % 17) * 0.37 - ($1 % 5) * 0.51 }'; }

# --- line ends: LF, CRLF and a lone CR each end a line; a CR is never dropped
start lone-cr
printf '1\r2\r3\r4\r5\r' > f
"$tool" highpass --period 3 f > out 2> err; status_is $? 0; rows out 5
printf '12.5\r3\n4\n' | "$tool" highpass --period 3 > out 2> err; status_is $? 0; rows out 3
grep -q '^12.5,' out || fail "12.5 was not read as a value of its own"
printf 'date,close\ra,1\rb,2\r\nc,3\n' | "$tool" highpass --period 3 > out 2> err; status_is $? 0; rows out 3
printf 'close\n"1\r2"\n' | "$tool" highpass --period 3 > out 2> err; status_is $? 2
says "line 2, column 1 'close': found '1\x0d2', which is not a number"

# --- outputs that are not regular files are written to, never replaced
start device
mknod null c 1 3 || fail "mknod"
series 50 > f
"$tool" highpass --period 3 f --output null 2> err; status_is $? 0
[ -c null ] || fail "the device node was replaced"
only err f null

start fifo
series 50 > f
mkfifo pipe
timeout 60 cat pipe > received &
"$tool" highpass --period 3 f --output pipe 2> err; status_is $? 0
wait
[ -p pipe ] || fail "the FIFO was replaced"
rows received 50
only err f pipe received

start link
series 50 > f
echo old > target
chmod 600 target
ln -s target link
"$tool" highpass --period 3 f --output link 2> err; status_is $? 0
[ -L link ] || fail "the link was replaced by a file"
rows target 50
[ "$(stat -c %a target)" = 600 ] || fail "permissions $(stat -c %a target), want 600"
only err f link target

# --- interrupted runs leave no temporary files
start sigpipe
series 300000 > f
"$tool" highpass --period 3 f --svg chart.svg 2> err | head -n 1 > first
status=${PIPESTATUS[0]}
status_is "$status" 141
[ ! -s err ] || fail "a broken pipe is not an error to report: '$(cat err)'"
only err f first

start sigterm
(yes 101.25 | timeout -s TERM 0.5 "$tool" highpass --period 3 --output out.csv --svg out.svg 2> err)
status_is $? 124
only err

start sigint
(yes 101.25 | timeout -s INT 0.5 "$tool" oscillator --short-period 3 --ratio 2 --output out.csv 2> err)
status_is $? 124
only err

# --- failed runs put no output in place, and neither output if one fails
start failed-csv
series 50 > f
mkdir adir
"$tool" highpass --period 3 f --output adir --svg s.svg 2> err; status_is $? 2
says "cannot write adir: Is a directory"
only adir err f

start closed-stdout
series 50 > f
"$tool" highpass --period 3 f --svg s.svg 2> err >&-; status_is $? 2
says "cannot write standard output"
only err f

start same-path
series 50 > f
"$tool" highpass --period 3 f --output both.out --svg ./both.out 2> err; status_is $? 2
says "--output and --svg name the same file"
"$tool" highpass --period 3 f --svg - 2> err > out; status_is $? 2
says "--svg - is not allowed"
[ ! -s out ] || fail "--svg - wrote to standard output"
only err f out

start late-error
{ series 200000; echo 12x; series 10; } > f
"$tool" oscillator --short-period 5 --ratio 3 f --output out.csv --svg out.svg 2> err; status_is $? 2
says "f: line 200001, column 1: found '12x', which is not a number"
only err f
"$tool" highpass --period 5 f > out 2> err; status_is $? 2
says "the output is incomplete: it stops before line 200001 of the input"
rows out 200000

# --- charts are well-formed XML in valid UTF-8
start utf8-chart
# (the names are in the chart's titles; keys are carried through as bytes)
{
  printf 'ti\xc3\xa9me <&>,clo\xff\xfese\n'
  for i in $(seq 1 400); do printf '2024-01-01 %02d:%02d,%d.5\n' $((i / 60)) $((i % 60)) $((100 + i % 7)); done
  printf 'bad\xff\xfekey<&>,101\n'
} > f
"$tool" highpass --period 5 --column 2 f --output out.csv --svg chart.svg 2> err; status_is $? 0
xmllint --noout chart.svg 2> xml || fail "chart does not parse: $(head -2 xml)"
grep -q $'\xef\xbf\xbd' chart.svg || fail "invalid UTF-8 was not replaced"
grep -q $'ti\xc3\xa9me &lt;&amp;&gt;' chart.svg || fail "the time axis is not titled with the key's name"
grep -q $'^bad\xff\xfekey<&>,101,' out.csv || fail "a key's invalid UTF-8 was not carried through"

# --- headers: a mistyped first value, two value columns, a header too long
start headers
printf '1O0\n2\n3\n' | "$tool" highpass --period 3 > out 2> err; status_is $? 2
says "line 1: found '1O0', which is not a number"
printf 'd,close,Close\na,1,2\n' | "$tool" highpass --period 3 > out 2> err; status_is $? 2
says "columns 2 'close' and 3 'Close' are both named 'close'; choose one with --column N"
printf 'd,close,Close\na,1,2\n' | "$tool" highpass --period 3 --column 3 > out 2> err; status_is $? 0
head -c 1100000 /dev/zero | tr '\0' 'a' | "$tool" highpass --period 3 > out 2> err; status_is $? 2
says "a header longer than 1 MiB (the most the reader holds), starting at line 1"

# --- exports traders have: angle-bracket headers, date and time keys
start platform-export
printf '<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\t<TICKVOL>\n' > h.tsv
for i in $(seq 0 59); do printf '2024.01.02\t10:%02d\t1\t2\t0\t%d.25\t7\n' "$i" $((100 + i % 9)); done >> h.tsv
"$tool" highpass --period 5 h.tsv > out 2> err; status_is $? 0
head -1 out | grep -qx '<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<TICKVOL>,highpass' || fail "header: $(head -1 out)"
sed -n 2p out | grep -q '^2024.01.02,10:00,1,2,0,100.25,7,0$' || fail "row: $(sed -n 2p out)"
"$tool" highpass --period 5 h.tsv --column '<close>' > out2 2> err; status_is $? 0
cmp -s out out2 || fail "--column '<close>' chose another column"
"$tool" highpass --period 5 h.tsv --column close > out2 2> err; status_is $? 0
cmp -s out out2 || fail "--column close chose another column"
sed 's/$/\r/' h.tsv > crlf.tsv
"$tool" highpass --period 5 crlf.tsv > out2 2> err; status_is $? 0
cmp -s out out2 || fail "the CRLF export reads differently"

# --- a finance site's daily file, a holiday row of nulls
start daily-nulls
{
  echo "Date,Open,High,Low,Close,Adj Close,Volume"
  for i in $(seq 10 40); do echo "2024-01-$i,1,2,0,$((150 + i % 4)).5,$((150 + i % 4)).25,100"; done | sed 's/-01-\(3[2-9]\|4.\)/-02-\1/'
  echo "2024-02-19,null,null,null,null,null,null"
  for i in $(seq 20 29); do echo "2024-02-$i,1,2,0,15$((i % 10)).5,15$((i % 10)).25,100"; done
} > daily.csv
"$tool" oscillator --short-period 10 --ratio 4 daily.csv > out 2> err; status_is $? 2
says "line 33, column 5 'Close': found 'null', which is not a number (--missing skip passes over missing values)"
"$tool" oscillator --short-period 10 --ratio 4 daily.csv --missing skip > out 2> err; status_is $? 0
grep -q '^2024-02-19,null,null,null,null,null,null,$' out || fail "the holiday row: $(grep 2024-02-19 out)"
grep -v '^2024-02-19' daily.csv > without.csv
"$tool" oscillator --short-period 10 --ratio 4 without.csv > expected 2> err; status_is $? 0
[ "$(grep -v '^2024-02-19' out)" = "$(cat expected)" ] || fail "results differ from those of the file without the holiday"

# --- missing bars: skipped rows keep their key; results are those of the
# file without them, bit for bit
start missing
{ echo "Date,Close"; series 300 | awk '{ print "d" NR "," $1 }'; } > full.csv
awk -F, 'NR == 1 || NR % 23 != 0' full.csv > without.csv
awk -F, 'BEGIN { OFS = "," } NR > 1 && NR % 23 == 0 { $2 = (NR % 3 == 0 ? "null" : NR % 3 == 1 ? "" : "N/A") } { print }' full.csv > gaps.csv
"$tool" oscillator --short-period 4 --ratio 3 gaps.csv > out 2> err; status_is $? 2
says "(--missing skip passes over missing values)"
"$tool" oscillator --short-period 4 --ratio 3 gaps.csv --missing skip --output out --svg chart.svg 2> err; status_is $? 0
"$tool" oscillator --short-period 4 --ratio 3 without.csv --output expected 2> err; status_is $? 0
rows out 300
for row in d22,N/A, d45,, d68,null,; do
  grep -qx "$row" out || fail "a missing row is not written as read, with an empty result: $row"
done
[ "$(grep -v ',$' out)" = "$(cat expected)" ] || fail "results differ from those of the file without the missing rows"
xmllint --noout chart.svg 2> xml || fail "chart does not parse: $(head -2 xml)"
printf 'Date,Close\na,1\nb,nan\n' | "$tool" highpass --period 3 --missing skip > out 2> err; status_is $? 2
says "NaN and infinity are not accepted"
printf 'Date,Close\na,1\nb,abc\n' | "$tool" highpass --period 3 --missing skip > out 2> err; status_is $? 2
says "which is not a number"

# --- an exchange's download: a price column named Close/Last with dollar
# signs, newest row first
start exchange
printf 'Date,Close/Last,Volume,Open,High,Low\n' > ex.csv
for i in $(seq 60 -1 1); do printf '%02d/%02d/2024,$%d.18,5000000,$1.00,$2.00,$0.50\n' $((1 + i / 29)) $((1 + i % 28)) $((170 + i % 7)); done >> ex.csv
"$tool" highpass --period 5 ex.csv > out 2> err; status_is $? 0
says "filtering column 2 'Close/Last', the column named 'Close/Last'"
says "warning: the rows run newest first"
head -1 out | grep -qx 'Date,Close/Last,Volume,Open,High,Low,highpass' || fail "header: $(head -1 out)"
sed -n 2p out | grep -q '^03/05/2024,\$174.18,5000000,\$1.00,\$2.00,\$0.50,' || fail "row: $(sed -n 2p out)"
{ head -1 ex.csv; tail -n +2 ex.csv | tac; } > oldest-first.csv
"$tool" highpass --period 5 oldest-first.csv > forward 2> err; status_is $? 0
grep -q "newest first" err && fail "an oldest-first file was said to run newest first"
"$tool" highpass --period 5 ex.csv --reverse --svg chart.svg > reversed 2> err; status_is $? 0
grep -q "newest first" err && fail "the warning stays with --reverse"
[ "$(tail -n +2 reversed | tac)" = "$(tail -n +2 forward)" ] || fail "--reverse is not the oldest-first run in the file's order"
xmllint --noout chart.svg 2> xml || fail "chart does not parse: $(head -2 xml)"
printf 'a,b\nx,1\ny,2\n' | "$tool" highpass --period 3 > out 2> err; status_is $? 0
says "filtering column 2 'b', the only numeric column; choose another with --column"

echo "$((cases - failures)) passed, $failures failed"
[ $failures -eq 0 ]
