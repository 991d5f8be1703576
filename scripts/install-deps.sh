#!/usr/bin/env bash
# Installs the Debian packages Quillfacet needs to build, test and run.
# Does nothing when they are all present. Usage: install-deps.sh [--test|--check|--bench]
#   --test   adds what the tests and lints use (make test)
#   --bench  adds libfuse3 for the benchmark of a network-like file system (make bench)
#   --check  adds that and clang with its sanitizer and libFuzzer runtimes (make check)
set -euo pipefail

packages=(
    g++ make cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    libxlsxwriter-dev libsqlite3-dev libmount-dev
    shared-mime-info fonts-liberation2
    xvfb xauth bc
    librsvg2-bin
)
case "${1:-}" in
    "") ;;
    --test | --check)
        packages+=(libreoffice-calc x11-utils xdotool python3 imagemagick unzip clang-format sqlite3)
        packages+=(appstream desktop-file-utils strace)
        if [[ "$1" == --check ]]; then
            packages+=(clang libclang-rt-14-dev)
        fi
        ;;
    --bench) packages+=(libfuse3-dev fuse3) ;;
    *) echo "usage: install-deps.sh [--test|--check|--bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Run as root or install sudo to add: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
