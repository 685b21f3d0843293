#!/bin/sh
# Installs the Debian packages the build, the tests and the demo need, when they are missing.
set -eu
packages="cmake ninja-build g++ pkg-config clang-format clang-tidy
qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n qt6-serialport-dev
qt6-charts-dev libqt6opengl6-dev
libudev-dev libsodium-dev libgtest-dev libgmock-dev
libmosquitto-dev mosquitto mosquitto-clients openssl python3-jinja2
libmodbus-dev mbpoll python3-pymodbus python3-serial-asyncio
fonts-dejavu-core fonts-liberation2 iproute2 util-linux
lintian desktop-file-utils appstream lld"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
