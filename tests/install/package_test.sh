#!/usr/bin/env bash
# Builds the Debian package from a finished build, unpacks it into a temporary
# root, checks what it installs and declares, and starts the installed program
# offscreen.
#   package_test.sh <build-dir>
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/rikomin-package.XXXXXX")
app_pid=
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; fi
    rm -rf -- "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/pkg/*.deb)
echo "package: $(basename "$deb") ($(stat -c %s "$deb") bytes)"

# Every declared dependency must be one this Debian has: each alternative group
# needs one member that is installed here.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6printsupport6 libcups2 qt6-qpa-plugins fonts-ipafont-gothic; do
    grep -q "$lib" <<<"$depends" || fail "dependency $lib not declared"
done
IFS=',' read -ra groups <<<"$depends"
for group in "${groups[@]}"; do
    ok=0
    IFS='|' read -ra alternatives <<<"$group"
    for alt in "${alternatives[@]}"; do
        name=$(awk '{print $1}' <<<"$alt")
        name=${name%%:*}
        if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed'; then ok=1; fi
    done
    [ "$ok" = 1 ] || fail "no installed package satisfies: $group"
done

dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/rikomin usr/share/applications/rikomin.desktop \
         usr/share/icons/hicolor/16x16/apps/rikomin.png usr/share/icons/hicolor/32x32/apps/rikomin.png; do
    [ -e "$work/root/$f" ] || fail "package lacks /$f"
done
grep -qx 'Name=Rikomin' "$work/root/usr/share/applications/rikomin.desktop" || fail "desktop entry is not named Rikomin"
grep -q '^Comment\[ja\]=' "$work/root/usr/share/applications/rikomin.desktop" || fail "desktop entry lacks a Japanese comment"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$work/root/usr/share/applications/rikomin.desktop" || fail "desktop entry does not validate"
fi
file_type=$(head -c 4 "$work/root/usr/share/icons/hicolor/32x32/apps/rikomin.png" | tail -c 3)
[ "$file_type" = PNG ] || fail "icon is not a PNG"

# rikomin-sheets: installed with its man page; it makes sheets with no display.
for f in usr/bin/rikomin-sheets usr/share/man/man1/rikomin-sheets.1; do
    [ -e "$work/root/$f" ] || fail "package lacks /$f"
done
sheets_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ASAN_OPTIONS=detect_leaks=0)
"${sheets_env[@]}" "$work/root/usr/bin/rikomin-sheets" --kind 33x2 --seed 1 --format csv >"$work/sheets.csv" ||
    fail "installed rikomin-sheets could not write CSV"
[ "$(wc -l <"$work/sheets.csv")" = 11 ] || fail "installed rikomin-sheets wrote $(wc -l <"$work/sheets.csv") CSV lines, not 11"
"${sheets_env[@]}" "$work/root/usr/bin/rikomin-sheets" --kind sssx --sheets 2 --output "$work/sheets.pdf" 2>/dev/null ||
    fail "installed rikomin-sheets could not write a PDF"
[ "$(head -c 5 "$work/sheets.pdf")" = %PDF- ] || fail "installed rikomin-sheets wrote no PDF"

# The installed program starts and keeps running with its window up.
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$work/root/usr/bin/rikomin" >"$work/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 20); do
    sleep 0.1
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "installed program exited"; }
done
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
echo "1 passed, 0 failed"
