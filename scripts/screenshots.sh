#!/usr/bin/env bash
# Takes the pictures of the main window in docs/ under a virtual X server.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=packages.sh
source "$root/scripts/packages.sh"
ensure_packages xvfb xauth
"$root/scripts/setup.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$root/build/tests/gui/varnhold_screenshot" "$root/docs"
