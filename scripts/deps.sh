# Sourced by scripts/run and scripts/test: installs missing Debian packages.
# Only Debian's own packages are installed; nothing else is downloaded. The
# lists are what a minimal Debian 12 (debootstrap --variant=minbase) lacks;
# installs skip recommended packages, so every tool a script calls is named.

# To build and run the programs: compiler, CMake, Qt, a Japanese font, CUPS,
# Qt's own Japanese translations (qtbase_ja) for its dialogs' buttons, and for
# rikomin-web Boost (Asio and Beast, headers only), OpenSSL for HTTPS, the
# QR code encoder, and SQLite and PostgreSQL's client library for classes.
RUN_PACKAGES=(build-essential cmake pkg-config qt6-base-dev libgl-dev fonts-ipafont-gothic libcups2-dev
    qt6-translations-l10n libboost-dev libssl-dev libqrencode-dev libsqlite3-dev libpq-dev)
# To test: GoogleTest, Google Benchmark; a private CUPS server (cupsd, lpadmin,
# lpstat, cupsenable ...) and ss (iproute2) to find it a free port; Xvfb,
# xprop and xwininfo for the real X server test; pdfinfo and pdftoppm to read
# printed jobs; dpkg-dev (dpkg-shlibdeps) and file for CPack's Debian package;
# desktop-file-validate and appstreamcli to check what the package installs;
# man (man-db, groff-base) to render the command line's manual page and GNU
# time to measure its benchmarks. For rikomin-web: Python with Selenium,
# Chromium and its driver for the browser tests, nginx as the reverse proxy,
# wrk for the load runs, zbar-tools to read QR codes back, systemd's
# systemd-analyze to check the unit file, openssl to make the throwaway
# certificate nginx serves HTTPS with, Node's npm for axe-core and the W3C
# HTML checker (vnu-jar), and Debian's Java to run that checker (without a
# Java of 11 or later, vnu-jar's install script would fetch one from the net);
# clang-format 14 for the format check, ccache to keep compiled objects
# between builds and clones, and PostgreSQL's server (initdb, pg_ctl) for a
# private database the class tests start and stop.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev cups cups-client cups-bsd iproute2 xvfb x11-utils
    poppler-utils dpkg-dev file desktop-file-utils appstream man-db groff-base time
    python3 python3-selenium chromium chromium-driver nginx-light wrk zbar-tools systemd openssl
    default-jre-headless clang-format-14 ccache postgresql)
# npm comes with Debian's nodejs; a Node.js installed otherwise brings its own
# npm, which Debian's npm package would conflict with.
if ! command -v npm >/dev/null 2>&1; then
    TEST_PACKAGES+=(npm)
fi

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}
