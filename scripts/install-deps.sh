#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demonstration need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libpng-dev zlib1g-dev libssl-dev libcairo2-dev libsdl2-dev libcli11-dev nlohmann-json3-dev
  console-setup-linux
  libgtest-dev libgmock-dev libbenchmark-dev
  libproj-dev proj-bin
  libgdal-dev gdal-bin libsqlite3-dev
  clang libclang-rt-dev
  fonts-dejavu-core poppler-utils librsvg2-bin cups-client libxml2-dev
  unzip man-db python3-numpy python3-shapely
  xvfb xdotool imagemagick
  nodejs npm
  libcpp-httplib-dev chromium libzip-dev
)
missing=()
for p in "${packages[@]}"; do
  # A Node.js that brings its own npm (as NodeSource's does) conflicts with Debian's npm.
  if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The font caches rebuilt: a program that ran out of memory while fontconfig read the fonts
# leaves a cache that lists none of them and still counts as valid, and the figures, the PDF
# print-outs and their tests would be drawn in cairo's fallback font.
fc-cache -f >/dev/null 2>&1 || true
