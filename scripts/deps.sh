#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail
packages=(
    g++ cmake make pkg-config          # build
    libgtest-dev libtiff-dev           # test framework, TIFF writer
    bc time                            # test and benchmark helpers
    imagemagick ghostscript            # independent peers the tests compare with
    libtiff-tools libsixel-bin
    texlive-binaries                   # METAFONT, gftopk and pk2bm for the PK font peer test
    groff-base mandoc man-db           # man page checks and the install check
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
