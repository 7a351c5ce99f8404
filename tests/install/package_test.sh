#!/usr/bin/env bash
# Builds the Debian package from a finished build, unpacks it into a temporary
# root, checks what it installs and declares, validates the installed desktop
# entry and AppStream metainfo, and starts the installed program offscreen.
#   package_test.sh <build-dir> <source-dir>
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/rikomin-package.XXXXXX")
app_pid=
web_pid=
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; fi
    if [ -n "$web_pid" ]; then kill "$web_pid" 2>/dev/null; wait "$web_pid" 2>/dev/null; fi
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
for lib in libqt6widgets6 libqt6printsupport6 libcups2 qt6-qpa-plugins fonts-ipafont-gothic qt6-translations-l10n \
    libssl3 libqrencode4 libqt6network6; do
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
desktop=$work/root/usr/share/applications/rikomin.desktop
metainfo=$work/root/usr/share/metainfo/rikomin.metainfo.xml
for f in usr/bin/rikomin usr/share/applications/rikomin.desktop usr/share/metainfo/rikomin.metainfo.xml \
         usr/share/icons/hicolor/16x16/apps/rikomin.png usr/share/icons/hicolor/32x32/apps/rikomin.png; do
    [ -e "$work/root/$f" ] || fail "package lacks /$f"
done
grep -qx 'Name=Rikomin' "$desktop" || fail "desktop entry is not named Rikomin"
grep -q '^Comment\[ja\]=' "$desktop" || fail "desktop entry lacks a Japanese comment"
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || fail "$tool is missing (desktop-file-utils, appstream)"
done
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net "$metainfo" || fail "AppStream metainfo does not validate"

# The metainfo names the installed desktop entry, carries both languages, a
# content rating and the entry's categories, and its screenshot is a picture
# of docs/ in the source tree.
grep -q '<launchable type="desktop-id">rikomin.desktop</launchable>' "$metainfo" || fail "metainfo launches no rikomin.desktop"
for tag in name summary p; do
    grep -q "<$tag>" "$metainfo" || fail "metainfo lacks an English <$tag>"
    grep -q "<$tag xml:lang=\"ja\">" "$metainfo" || fail "metainfo lacks a Japanese <$tag>"
done
grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "metainfo lacks a content rating"
categories=$(sed -n 's/^Categories=//p' "$desktop")
IFS=';' read -ra entry_categories <<<"$categories"
for c in "${entry_categories[@]}"; do
    grep -q "<category>$c</category>" "$metainfo" || fail "metainfo lacks the desktop entry's category $c"
done
shot=$(sed -n 's|.*<image[^>]*>.*/\(docs/[^<]*\)</image>.*|\1|p' "$metainfo")
[ -n "$shot" ] || fail "metainfo has no screenshot from docs/"
[ "$(head -c 4 "$source/$shot" | tail -c 3)" = PNG ] || fail "screenshot $shot is no PNG in the source tree"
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

# rikomin-web: installed with its man page and its systemd unit; it starts
# with no display, serves a sheet, and ends on SIGTERM with status 0.
for f in usr/bin/rikomin-web usr/share/man/man1/rikomin-web.1 usr/lib/systemd/system/rikomin-web.service; do
    [ -e "$work/root/$f" ] || fail "package lacks /$f"
done
"${sheets_env[@]}" "$work/root/usr/bin/rikomin-web" --listen 127.0.0.1:0 --data "$work/data" 2>"$work/web.log" &
web_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/web.log" | head -1)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { cat "$work/web.log" >&2; fail "installed rikomin-web did not start"; }
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /sheets.json?kind=33x2&seed=1 HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n' >&3
answer=$(cat <&3)
exec 3<&-
grep -q '^HTTP/1.1 200' <<<"$answer" || fail "installed rikomin-web did not serve: ${answer:0:200}"
grep -q '"multiplicand"' <<<"$answer" || fail "installed rikomin-web served no problems"
kill -TERM "$web_pid"
wait "$web_pid" || fail "installed rikomin-web did not end with 0 on SIGTERM"
web_pid=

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
