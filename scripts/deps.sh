# Sourced by scripts/run and scripts/test: installs missing Debian packages.
# Only Debian's own packages are installed; nothing else is downloaded.

RUN_PACKAGES=(build-essential cmake pkg-config qt6-base-dev libgl-dev fonts-ipafont-gothic libcups2-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev cups cups-client cups-bsd xvfb poppler-utils desktop-file-utils dpkg-dev x11-utils)
# rikomin-sheets: its man page rendered by man -l, its benchmarks timed by GNU time.
TEST_PACKAGES+=(man-db groff-base time)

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
