#!/usr/bin/env bash
# Installs the Debian packages the client, its tests and the sandbox need.
# Does nothing when they are all present.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config clang-format ccache
  qt6-base-dev qt6-multimedia-dev qt6-webengine-dev qt6-webchannel-dev qt6-websockets-dev qt6-pdf-dev libqt6sql6-sqlite
  libminizip-dev libmp3lame-dev libsqlite3-dev zlib1g-dev libcpp-httplib-dev libplist-dev qtkeychain-qt6-dev
  libavformat-dev libavcodec-dev libswscale-dev libopencore-amrnb-dev
  gstreamer1.0-plugins-bad
  fonts-wqy-microhei fonts-urw-base35 gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav pulseaudio
  gnome-keyring dbus libglib2.0-bin libsecret-tools xvfb xauth x11vnc x11-utils
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui qt6-translations-l10n
  clang libclang-rt-14-dev lld
  # every thread's backtrace when a test is ended before its time-out (tests/support/TestDeadline.h)
  gdb
  curl unzip sqlite3 lame ffmpeg
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
