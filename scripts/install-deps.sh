#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Dulvo needs.
# Idempotent: quiet when everything is present; runs apt-get update only when
# something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libqt6sql6-sqlite qt6-svg-dev
  qt6-pdf-dev libqt6pdf6 libqt6pdfwidgets6
  qt6-l10n-tools qt6-tools-dev-tools
  libgl-dev libglx-dev libvulkan-dev libxkbcommon-dev
  libsqlite3-dev sqlite3 libicu-dev libssl-dev rapidjson-dev
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev lld
  xvfb xauth x11-utils imagemagick poppler-utils
  fonts-material-design-icons-iconfont fonts-dejavu-core
  locales dbus dbus-x11 ccache desktop-file-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Locales the tests format amounts in.
need_locale=0
for l in en_GB.utf8 en_US.utf8 it_IT.utf8; do
  if ! locale -a 2>/dev/null | grep -qix "$l"; then need_locale=1; fi
done
if [ $need_locale -eq 1 ]; then
  for l in en_GB.UTF-8 en_US.UTF-8 it_IT.UTF-8; do
    $SUDO sed -i "s/^# *\($l UTF-8\)/\1/" /etc/locale.gen
  done
  $SUDO locale-gen >/dev/null
fi
