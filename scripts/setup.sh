#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Zaro need.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build ccache g++ pkg-config git
  # Qt 6
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-5compat-dev
  qt6-image-formats-plugins qt6-webengine-dev qt6-pdf-dev qt6-multimedia-dev
  # scripts in the program (QJSEngine) and the session-bus interface
  qt6-declarative-dev
  # qwebengine_convert_dict: the web views' spelling dictionaries are made at build time
  qt6-webengine-dev-tools
  libqt6opengl6-dev
  # libraries
  libicu-dev libplist-dev libsqlite3-dev zlib1g-dev libarchive-dev libssl-dev
  libpoppler-qt6-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libwv-dev
  libgif-dev libopenjp2-7-dev
  # picture properties (EXIF, IPTC) and Word files told by their content
  libexiv2-dev libmagic-dev
  # PDF pages copied between documents as they are (merging records)
  libqpdf-dev
  # media playback
  gstreamer1.0-plugins-good gstreamer1.0-libav
  # icons: the desktop icon theme records and windows are shown with, and
  # SVG support for the program's own pictures
  adwaita-icon-theme hicolor-icon-theme libqt6svg6
  # fonts for CJK text
  fonts-wqy-microhei
  # headless tests
  xvfb xauth dbus
  # the take-note hot key: an X11 key grab; the tests press it through XTEST
  libxcb1-dev libxcb-xtest0-dev
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the search benchmark sets Xapian beside the kernel
  libxapian-dev
  # PDF fixtures and checks
  poppler-utils
  # EPS pictures are turned into PDF with Ghostscript
  ghostscript
  # spelling: Hunspell and the English dictionary
  libhunspell-dev hunspell-en-us
)

missing=()
status=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
for p in "${PACKAGES[@]}"; do
  if ! grep -q "^$p install ok installed$" <<<"$status"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "setup: these packages are missing; as root, run:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
