#!/usr/bin/env bash
# Runs the window tests as on a teacher's or a developer's desktop, whose print
# service has a queue and a default destination: under with-cups.sh, whose
# queue is its server's default.
#
#   with-cups.sh desktop_with_printers.sh <test program>...
#
# Every program must pass there as it passes without a print service, and
# none may send anything: afterwards the server knows no job, finished ones
# included, and the queue's backend has stored nothing.
set -uo pipefail

if [ -z "${RIKOMIN_CUPS_QUEUE:-}" ] || [ -z "${CUPS_SERVER:-}" ] || [ -z "${RIKOMIN_CUPS_OUT:-}" ]; then
    echo "desktop_with_printers: run under tests/e2e/with-cups.sh" >&2
    exit 2
fi
if [ $# -lt 1 ]; then
    echo "usage: with-cups.sh $0 <test program>..." >&2
    exit 2
fi

# The situation is the one meant: the server's default is the queue.
default=$(lpstat -h "$CUPS_SERVER" -d 2>&1)
if [ "$default" != "system default destination: $RIKOMIN_CUPS_QUEUE" ]; then
    echo "desktop_with_printers: the private server's default is not $RIKOMIN_CUPS_QUEUE: $default" >&2
    exit 1
fi

status=0
for program in "$@"; do
    echo "== $program"
    if ! "$program"; then
        echo "desktop_with_printers: $(basename "$program") failed with a default printer" >&2
        status=1
    fi
done

jobs=$(lpstat -h "$CUPS_SERVER" -W all -o 2>&1)
if [ -n "$jobs" ]; then
    echo "desktop_with_printers: the tests sent jobs to the printer:" >&2
    echo "$jobs" >&2
    status=1
fi
stored=$(ls -A "$RIKOMIN_CUPS_OUT")
if [ -n "$stored" ]; then
    echo "desktop_with_printers: the queue's backend stored:" >&2
    echo "$stored" >&2
    status=1
fi
exit $status
