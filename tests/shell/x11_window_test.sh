#!/usr/bin/env bash
# Starts the program on a private Xvfb display and reads what the window
# system shows: the caption exactly as set (nothing appended), the
# application's name in the window class, the icon at 32 and 16 pixels, the
# start size and the smallest size. Both processes are stopped by their
# process ids.
#   x11_window_test.sh <path to rikomin>
set -uo pipefail
app=$1
for tool in Xvfb xprop xwininfo; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (xvfb, x11-utils)"; exit 1; }
done
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && { kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; }
    [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
}
trap cleanup EXIT

# A display number nobody uses: Xvfb writes the one it took to a pipe.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 10 -u "$fd" display || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

"$app" >/dev/null 2>&1 &
app_pid=$!
wid=
for _ in $(seq 100); do
    wid=$(xwininfo -root -tree 2>/dev/null | awk '/"Tavelo/ {print $1; exit}')
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || { echo "FAIL: no window appeared"; exit 1; }
sleep 0.5

failed=0
check() { # description, actual, expected
    if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: got [$2], want [$3]"; failed=1; fi
}
check "caption" "$(xprop -id "$wid" _NET_WM_NAME | sed 's/^[^=]*= //')" '"Tavelo Ver4.01 2021.10.23"'
check "window class" "$(xprop -id "$wid" WM_CLASS | sed 's/^[^=]*= //')" '"rikomin", "Rikomin"'
icons=$(xprop -id "$wid" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
check "icon sizes" "$icons" "Icon (32 x 32) Icon (16 x 16) "
size=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
check "start size (no window manager, so no frame)" "$size" "1101x648"
# The smallest size, 170 x 100 outside, is a hint to the window manager too.
minimum=$(xprop -id "$wid" WM_NORMAL_HINTS | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p')
check "smallest size hint (no frame)" "$minimum" "170x100"
if [ "$failed" = 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; exit 1; fi
