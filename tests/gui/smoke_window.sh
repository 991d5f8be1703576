#!/usr/bin/env bash
# Starts the real quillfacet under a virtual X server, waits for its window,
# checks title and size, saves a screenshot and closes the window the way a
# window manager does. Usage: smoke_window.sh BINARY OUTPUT_DIR
# Exit 77 (skipped) when the X tools are missing.
set -euo pipefail
binary=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)

if [[ "${SMOKE_INSIDE_X:-}" != 1 ]]; then
    for tool in xvfb-run xdotool xwininfo xprop python3; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
    # The settings go to a private folder, never the user's own.
    config=$(mktemp -d)
    trap 'rm -rf "$config"' EXIT
    export XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$config
    unset QT_QPA_PLATFORM
    SMOKE_INSIDE_X=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$binary" "$out"
fi

fail() { echo "FAIL: $*"; kill "$pid" 2>/dev/null || true; exit 1; }

"$binary" /etc/hostname "$out" &
pid=$!
id=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quillfacet Software$' | head -n1) ||
    fail "no window titled 'Quillfacet Software' appeared"
title=$(xdotool getwindowname "$id")
[[ "$title" == "Quillfacet Software" ]] || fail "title is '$title'"

info=$(xwininfo -id "$id")
width=$(awk '/^ *Width:/ {print $2}' <<<"$info")
height=$(awk '/^ *Height:/ {print $2}' <<<"$info")
[[ "$width" == 536 && "$height" == 733 ]] || fail "client area is ${width}x${height}, not 536x733"
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
echo "window $id: ${width}x${height} at $x,$y"
[[ $(( (1280 - 536) / 2 - x )) -le 1 && $(( x - (1280 - 536) / 2 )) -le 1 ]] || fail "not centred horizontally (x=$x)"

# The user may enlarge the window, and a small screen may shrink it.
hints=$(xprop -id "$id" WM_NORMAL_HINTS)
grep -q 'maximum size: 536 by 733' <<<"$hints" && fail "the window cannot grow: $hints"

# Let the window paint before the picture is taken.
timeout 10 xdotool search --sync --onlyvisible --name '^Quillfacet Software$' >/dev/null
sleep 1
if command -v import >/dev/null; then
    import -window root "$out/quillfacet-window.png"
    echo "screenshot: $out/quillfacet-window.png"
elif command -v xwd >/dev/null; then
    xwd -root -silent >"$out/quillfacet-window.xwd"
    echo "screenshot: $out/quillfacet-window.xwd"
else
    echo "no screenshot: neither import (imagemagick) nor xwd (x11-apps) is installed"
fi

python3 "$here/close_window.py" "$id"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end when its window was closed"
wait "$pid" || fail "the program ended with status $?"
echo "closed"

# At scale factor 2 the design size (1072 x 1466 pixels) is taller than the
# screen: the window shrinks to it, title bar and all controls on screen.
QT_SCALE_FACTOR=2 "$binary" &
pid=$!
id=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quillfacet Software$' | head -n1) ||
    fail "no window appeared at scale factor 2"
sleep 1
info=$(xwininfo -id "$id")
width=$(awk '/^ *Width:/ {print $2}' <<<"$info")
height=$(awk '/^ *Height:/ {print $2}' <<<"$info")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
echo "at scale factor 2: ${width}x${height} at $x,$y"
[[ $x -ge 0 && $y -ge 0 && $((x + width)) -le 1280 && $((y + height)) -le 1024 ]] ||
    fail "the window at scale factor 2 is not on the 1280x1024 screen"
[[ $width == 1072 ]] || fail "the window at scale factor 2 is $width pixels wide, not 1072"
if command -v import >/dev/null; then
    import -window root "$out/quillfacet-window-scale2.png"
    echo "screenshot: $out/quillfacet-window-scale2.png"
fi
python3 "$here/close_window.py" "$id"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end when its window was closed at scale factor 2"
wait "$pid" || fail "the program ended with status $? at scale factor 2"
echo "closed"
