#!/usr/bin/env bash
# Times rikomin-sheets on its largest runs, with GNU time (/usr/bin/time -v):
#   1000 sheets of 40 problems with answers into one PDF (aim: < 10 s, <= 150 MB peak)
#   10000 sheets (the upper bound) as JSON               (aim: < 2 s)
# and, to show that memory stays flat, the PDF of 100 sheets next to 1000.
#   cli_bench.sh <rikomin-sheets>
set -euo pipefail
program=$1
[ -x /usr/bin/time ] || { echo "cli_bench: /usr/bin/time is missing (install time)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/rikomin-cli-bench.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# measure <label> <aim seconds> <aim MB or -> <file the run writes> -- <arguments>
status=0
measure() {
    local label=$1 aim_s=$2 aim_mb=$3 out=$4
    shift 5
    /usr/bin/time -v -o "$work/time.txt" "$program" "$@" >"$work/stdout" 2>"$work/err.txt" ||
        { cat "$work/err.txt" "$work/time.txt" >&2; echo "cli_bench: $label failed" >&2; exit 1; }
    local wall kb mb seconds size verdict=ok
    wall=$(sed -n 's/.*Elapsed (wall clock) time.*: //p' "$work/time.txt")
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    # m:ss.ss as seconds
    seconds=$(awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }' <<<"$wall")
    mb=$(awk -v kb="$kb" 'BEGIN { printf "%.1f", kb / 1024 }')
    size=$(stat -c %s "$out")
    awk -v s="$seconds" -v a="$aim_s" 'BEGIN { exit !(s < a) }' || verdict="SLOWER THAN $aim_s s"
    if [ "$aim_mb" != - ]; then
        awk -v m="$mb" -v a="$aim_mb" 'BEGIN { exit !(m <= a) }' || verdict="$verdict; ABOVE $aim_mb MB"
    fi
    [ "$verdict" = ok ] || status=1
    printf '%-52s %7s s  %7s MB peak  %6s MB written  %s\n' "$label" "$seconds" "$mb" \
        "$(awk -v b="$size" 'BEGIN { printf "%.1f", b / 1048576 }')" "$verdict"
}

measure "1000 sheets x 40 problems, answers, one PDF" 10 150 "$work/big.pdf" -- \
    --kind sssx --problems 40 --answers --sheets 1000 --seed 1 --output "$work/big.pdf"
rm -f "$work/big.pdf"
measure "100 sheets x 40 problems, answers, one PDF" 10 150 "$work/small.pdf" -- \
    --kind sssx --problems 40 --answers --sheets 100 --seed 1 --output "$work/small.pdf"
measure "10000 sheets x 40 problems as JSON" 2 - "$work/sheets.json" -- \
    --kind sssx --problems 40 --sheets 10000 --seed 1 --format json --output "$work/sheets.json"
exit $status
