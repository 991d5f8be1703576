#!/usr/bin/env bash
# Starts Quillfacet when a display is available. Usage: run.sh BINARY [PATH...]
set -euo pipefail
binary=${1:?usage: run.sh BINARY [PATH...]}
shift
# Without a display Qt would fail with a platform-plugin error; say what to
# do instead. An explicit non-windowing platform (offscreen, vnc) needs none.
platform=${QT_QPA_PLATFORM:-xcb}
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && ( "$platform" == xcb* || "$platform" == wayland* ) ]]; then
    echo "quillfacet: no display available (neither DISPLAY nor WAYLAND_DISPLAY is set); start it on a desktop, or under a virtual one with: xvfb-run -a make run" >&2
    exit 1
fi
exec "$binary" "$@"
