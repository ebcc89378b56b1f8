#!/usr/bin/env bash
# Installs what KOLVO needs to build, test and render on Debian (bookworm).
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    juce-modules-source
    libgtest-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libxcomposite-dev libxtst-dev libgl-dev libcurl4-gnutls-dev
    xvfb twm xauth imagemagick xdotool
    xfonts-base xfonts-75dpi
    python3-pil python3-fonttools
    sox
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
