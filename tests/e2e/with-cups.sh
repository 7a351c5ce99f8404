#!/usr/bin/env bash
# Runs a command against a private CUPS server of its own, then stops it.
#
#   with-cups.sh <command> [args...]
#
# The server has its own configuration, spool, log, cache and state folders in
# a fresh temporary folder, listens on 127.0.0.1 only (a free port), shares and
# browses nothing, and never touches a system cupsd. It has one queue,
# "rikomin-test" (also the server's default), whose backend stores each job's
# document unchanged. The command runs with:
#   CUPS_SERVER             127.0.0.1:<port>, so libcups and Qt use this server
#   RIKOMIN_CUPS_QUEUE      the queue's name
#   RIKOMIN_CUPS_OUT        the folder where job-<id>.pdf / job-<id>.txt arrive
#   RIKOMIN_CUPS_PPD        the queue's printer description (paper sizes)
#   RIKOMIN_CUPSD_PID       the server's process id (for a test of a dead server)
#   RIKOMIN_CUPSD_CONF, RIKOMIN_CUPS_FILES_CONF
#                           its configuration, for a test that starts the
#                           server again itself (cupsd -f -c ... -s ...)
#   RIKOMIN_CUPSD_MORE_PIDS a file where such a test writes the process id of
#                           each server it starts, one a line; it stops them
#                           itself, and any still running are stopped here too
# The server is stopped by the process id it was started with, whatever way the
# command ends; the exit status is the command's. RIKOMIN_CUPS_KEEP=1 keeps
# the temporary folder (logs) for a look after a failure.
set -uo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 <command> [args...]" >&2
    exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
queue=rikomin-test
ppd="$here/rikomin-test.ppd"
cups_lib=/usr/lib/cups

for tool in cupsd lpadmin lpstat; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ]; then
        echo "with-cups: $tool is missing (install cups, cups-client)" >&2
        exit 2
    fi
done
export PATH="$PATH:/usr/sbin"

root=$(mktemp -d "${TMPDIR:-/tmp}/rikomin-cups.XXXXXX") || exit 2
# cupsd drops to the lp user for backends and filters; they must reach here.
chmod 755 "$root"
cupsd_pid=

stop_server() {
    if [ -n "$cupsd_pid" ]; then
        kill -TERM "$cupsd_pid" 2>/dev/null
        wait "$cupsd_pid" 2>/dev/null
        cupsd_pid=
    fi
    # Servers the command started and left running (it crashed, say): by
    # their process ids, and only while they still run this root's cupsd.
    if [ -f "$root/more-pids" ]; then
        while read -r pid; do
            case "$pid" in '' | *[!0-9]*) continue ;; esac
            if grep -qF "$root/etc/cupsd.conf" "/proc/$pid/cmdline" 2>/dev/null; then
                kill -TERM "$pid" 2>/dev/null
                for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            fi
        done <"$root/more-pids"
    fi
    if [ "${RIKOMIN_CUPS_KEEP:-0}" = 1 ]; then
        echo "with-cups: kept $root" >&2
    else
        rm -rf -- "$root"
    fi
}
trap stop_server EXIT
trap 'exit 130' INT TERM

mkdir -p "$root"/{etc,spool/tmp,log,cache,state,bin/backend,out}
# Filters and helper programs are the system's; the backend folder holds only
# our store backend, so no device discovery runs.
for d in filter daemon notifier cgi-bin monitor driver; do
    [ -e "$cups_lib/$d" ] && ln -s "$cups_lib/$d" "$root/bin/$d"
done
install -m 755 "$here/rikomin-store" "$root/bin/backend/rikomin-store"
chown lp:lp "$root/out" "$root/spool/tmp" 2>/dev/null || chmod 777 "$root/out" "$root/spool/tmp"

write_config() {
    local port=$1
    cat >"$root/etc/cupsd.conf" <<CONF
LogLevel info
Listen 127.0.0.1:$port
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType None
JobRetryLimit 0
MaxJobs 0
PreserveJobFiles No
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    cat >"$root/etc/cups-files.conf" <<CONF
ServerRoot $root/etc
RequestRoot $root/spool
TempDir $root/spool/tmp
ServerBin $root/bin
StateDir $root/state
CacheDir $root/cache
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
ErrorLog $root/log/error_log
AccessLog $root/log/access_log
PageLog $root/log/page_log
Printcap $root/etc/printcap
User lp
Group lp
SystemGroup root
FileDevice No
CONF
}

free_port() {
    local port
    for _ in $(seq 50); do
        port=$((20000 + RANDOM % 30000))
        if ! ss -Htln "sport = :$port" 2>/dev/null | grep -q .; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

started=0
for attempt in 1 2 3 4 5; do
    port=$(free_port) || break
    write_config "$port"
    if ! cupsd -t -c "$root/etc/cupsd.conf" -s "$root/etc/cups-files.conf" >"$root/log/config-check" 2>&1; then
        echo "with-cups: configuration rejected:" >&2
        cat "$root/log/config-check" >&2
        exit 2
    fi
    cupsd -f -c "$root/etc/cupsd.conf" -s "$root/etc/cups-files.conf" >>"$root/log/cupsd.out" 2>&1 &
    cupsd_pid=$!
    for _ in $(seq 100); do
        if ! kill -0 "$cupsd_pid" 2>/dev/null; then
            break   # exited, e.g. another process took the port first
        fi
        if lpstat -h "127.0.0.1:$port" -r 2>/dev/null | grep -q 'is running'; then
            started=1
            break
        fi
        sleep 0.1
    done
    [ $started = 1 ] && break
    kill -TERM "$cupsd_pid" 2>/dev/null
    wait "$cupsd_pid" 2>/dev/null
    cupsd_pid=
done
if [ $started != 1 ]; then
    echo "with-cups: cupsd did not start; its log:" >&2
    cat "$root/log/cupsd.out" "$root/log/error_log" >&2 2>/dev/null
    exit 2
fi

server="127.0.0.1:$port"
# lpadmin warns that printer drivers (PPD files) are deprecated; a PPD is still
# the way to give a queue its paper sizes while passing PDF through unchanged.
if ! lpadmin -h "$server" -p "$queue" -E -v "rikomin-store:$root/out" -P "$ppd" 2>"$root/log/lpadmin.err" ||
   ! lpadmin -h "$server" -d "$queue"; then
    echo "with-cups: could not create the queue:" >&2
    cat "$root/log/lpadmin.err" >&2
    cat "$root/log/error_log" >&2 2>/dev/null
    exit 2
fi

# Settings of the surrounding session must not pick another printer.
unset PRINTER LPDEST
export CUPS_SERVER=$server
export RIKOMIN_CUPS_QUEUE=$queue
export RIKOMIN_CUPS_OUT=$root/out
export RIKOMIN_CUPS_PPD=$ppd
export RIKOMIN_CUPSD_PID=$cupsd_pid
export RIKOMIN_CUPS_LOG=$root/log/error_log
export RIKOMIN_CUPSD_CONF=$root/etc/cupsd.conf
export RIKOMIN_CUPS_FILES_CONF=$root/etc/cups-files.conf
export RIKOMIN_CUPSD_MORE_PIDS=$root/more-pids

"$@"
status=$?
exit $status
