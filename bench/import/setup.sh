#!/bin/sh
# What the import benchmark needs beyond the build: its corpus (the Python
# documentation's HTML and text sources) and the desktop indexer it is
# measured against. Not needed by the build or the tests.
set -e
missing=""
for p in python3.11-doc recoll; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get install -y --no-install-recommends $missing
fi
