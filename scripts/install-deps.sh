#!/usr/bin/env bash
# Installs the Debian 12 packages that Orvane needs to build, run and test,
# when any of them is missing. Safe to run again: installs nothing when all
# are present.
set -euo pipefail

packages=(
  # building
  build-essential cmake pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6
  libsqlite3-dev mdbtools-dev libglib2.0-dev libpcre2-dev zlib1g-dev unixodbc-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # running and judging in tests
  sqlite3 mdbtools libsqliteodbc odbc-postgresql postgresql
  xvfb xauth xdotool xclip imagemagick fonts-dejavu-core
  python3 python3-dbfread libdbd-xbase-perl pgdbf
  pxlib-dev pxlib1
  # judging the installed files: desktop entry, AppStream, MIME types, manual pages
  desktop-file-utils appstream shared-mime-info groff-base
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
