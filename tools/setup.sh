#!/usr/bin/env bash
# Shared set-up of ./play and ./check: install the Debian packages the game builds with, when missing.
# Quick when everything is there (one dpkg query each).
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-mixer-dev libgles-dev libegl-dev libgl1-mesa-dri
  libglm-dev libbullet-dev librecast-dev libsqlite3-dev nlohmann-json3-dev
  libstb-dev libtweeny-dev fonts-dejavu-core libimgui-dev python3-jsonschema
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth locales
)
# Callers with more needs name them: tools/setup.sh PACKAGE...
PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=()
  elif command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
  else
    echo "error: these Debian packages are missing and neither root nor sudo is available to install them:" >&2
    echo "  ${missing[*]}" >&2
    echo "Install them as root with: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# Comma-decimal locales (and Turkish, whose letter case differs), for the tests that run the game in them.
for l in de_DE tr_TR; do
  if ! locale -a 2>/dev/null | grep -qix "$l.utf-\?8"; then
    if [ "$(id -u)" -eq 0 ]; then localedef -i "$l" -f UTF-8 "$l.UTF-8"
    elif command -v sudo >/dev/null 2>&1; then sudo localedef -i "$l" -f UTF-8 "$l.UTF-8"
    else echo "note: locale $l.UTF-8 is not generated; the tests that need it are skipped" >&2
    fi
  fi
done
