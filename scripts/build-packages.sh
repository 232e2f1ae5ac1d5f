#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages into build/packages: libtagport1,
# libtagport-dev, tagport-tools, python3-tagport and memberdesk. Uses the default build
# (configured for /usr) and builds only what the packages hold, so after
# scripts/test.sh nothing is compiled again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "${JOBS:-$(nproc)}" --target tagport tagctl memberdesk \
  python_tagport man_pages memberdesk_icons
rm -f build/packages/*.deb
cpack --config build/default/CPackConfig.cmake -B build/packages
ls -1 build/packages/*.deb
