#!/usr/bin/env bash
# Starts the app; without a display (a bare server or CI shell) it runs under Xvfb.
set -euo pipefail
app="$1"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$app"
fi
echo "No display found: starting Dulvo under Xvfb (virtual display)."
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$app"
