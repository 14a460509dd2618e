#!/usr/bin/env bash
# Sets everything up, then runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
# shellcheck source=packages.sh
source "$root/scripts/packages.sh"
ensure_packages "${PACKAGE_CHECK_PACKAGES[@]}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)"
