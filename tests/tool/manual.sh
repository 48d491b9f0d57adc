#!/bin/bash
# The manual page renders without warnings and names every option the
# tool's --help lists; the bash completion loads, completes commands, options
# and --missing's modes, and offers for each command exactly the options its
# --help lists.
# usage: manual.sh TOOL MANUAL_PAGE COMPLETION_FILE WORK_DIR
set -u
tool=$1 page=$2 completion=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The options of a command's --help, one a line, sorted.
help_options() {
  "$tool" "$@" --help | grep -oE '^ +(-[a-z],)?--[a-z-]+' | tr -d ' ' | tr ',' '\n' | sort -u
}

MANWIDTH=100 man --warnings -l "$page" > "$work/page.txt" 2> "$work/page.err" || fail "man -l: exit status $?"
[ ! -s "$work/page.err" ] || fail "man -l warns: $(head -3 "$work/page.err")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS INPUT OUTPUT "EXIT STATUS" EXAMPLES; do
  grep -q "^$section" "$work/page.txt" || fail "the manual page has no $section section"
done
for command in highpass oscillator response; do
  for option in $(help_options "$command"); do
    grep -qe "$option" "$work/page.txt" || fail "the manual page does not name $command's $option"
  done
done

# complete WORDS...: what the completion offers for the last word.
complete_words() {
  bash -c 'source "$1" || exit 1; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _kestravane; printf "%s\n" "${COMPREPLY[@]}" | sort -u' \
    sh "$completion" "$@"
}
bash -c 'source "$1" && complete -p kestravane' sh "$completion" > "$work/complete.txt" 2>&1 ||
  fail "the completion does not load: $(cat "$work/complete.txt")"
[ "$(complete_words kestravane osc)" = oscillator ] || fail "'kestravane osc' does not complete to oscillator"
[ "$(complete_words kestravane highpass --mi)" = --missing ] || fail "'--mi' does not complete to --missing"
[ "$(complete_words kestravane oscillator --missing s)" = skip ] || fail "--missing does not complete to skip"
[ "$(complete_words kestravane "" | tr '\n' ' ')" = "--help --version highpass oscillator response " ] ||
  fail "the commands offered: $(complete_words kestravane "" | tr '\n' ' ')"
for command in highpass oscillator response; do
  [ "$(complete_words kestravane "$command" -)" = "$(help_options "$command")" ] ||
    fail "$command: the completion offers $(complete_words kestravane "$command" - | tr '\n' ' '), --help lists $(help_options "$command" | tr '\n' ' ')"
done

echo "manual page and completion: $failures failed"
[ $failures -eq 0 ]
