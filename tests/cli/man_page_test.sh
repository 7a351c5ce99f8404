#!/usr/bin/env bash
# The man page renders without a warning, and documents every option the
# program's --help lists.
#   man_page_test.sh <rikomin-sheets.1> <rikomin-sheets>
set -euo pipefail
page=$1
program=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/rikomin-man.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# man -l as a user reads it, with every groff warning turned on; any line on
# standard error is a warning.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$page" >"$work/man.txt" 2>"$work/man.err" ||
    { cat "$work/man.err" >&2; fail "man -l failed"; }
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man -l warns"; }
groff -man -ww -z -Tutf8 "$page" 2>"$work/groff.err" || fail "groff failed"
[ ! -s "$work/groff.err" ] || { cat "$work/groff.err" >&2; fail "groff warns"; }

for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' EXAMPLES; do
    grep -q "^$section" "$work/man.txt" || fail "no $section section"
done
version=$(QT_QPA_PLATFORM=offscreen "$program" --version | awk '{print $2}')
grep -q "rikomin $version" "$work/man.txt" || fail "the page does not carry version $version"

# Every long option of --help appears in the rendered page.
options=$(QT_QPA_PLATFORM=offscreen "$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "--help lists no options"
count=0
for option in $options; do
    [ "$option" = --help-all ] && continue # Qt's own, for its internal options
    grep -q -- "$option" "$work/man.txt" || fail "the page does not document $option"
    count=$((count + 1))
done
echo "man page renders cleanly and documents $count options"
