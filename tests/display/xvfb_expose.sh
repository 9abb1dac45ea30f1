#!/usr/bin/env bash
# A window that another window covered shows its picture again once it is
# uncovered: under Xvfb (no window manager, no backing store) a blue 64x48
# display opens over an orange one at the same place and ends; the orange
# display must be back, not the blue pixels the X server left there (the
# orange one waits long enough to be killed after the grab).
# Exit 77 (skipped) when Xvfb or ImageMagick are missing.
# Usage: xvfb_expose.sh LVC PLAYER
set -u
lvc=$1 player=$2
source "$(dirname "$0")/xvfb_common.sh"
for tool in xvfb-run /usr/bin/import /usr/bin/convert; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/under.lvs" <<'LVS'
applet display 1, {width = 64, height = 48, color = $FF8000, x = 0, y = 0, borderless = True}
Wait(20000, #MILLISECONDS)
LVS
cat > "$work/over.lvs" <<'LVS'
applet display 1, {width = 64, height = 48, color = $0000FF, x = 0, y = 0, borderless = True}
Wait(1000, #MILLISECONDS)
LVS
"$lvc" -o "$work/under.lva" "$work/under.lvs" && "$lvc" -o "$work/over.lva" "$work/over.lvs" || exit 1
run_and_grab "$work" "$work/under.lva" '-screen 0 640x480x24' "$work/over.lva" || exit 1
colour=$(pixel "$work/screen.png" 10 10)
if [ "$colour" != "#FF8000" ]; then
    echo "the uncovered window shows $colour, expected #FF8000"
    cp "$work/screen.png" "${LV_FAILURE_DIR:-/tmp}/xvfb-expose-actual.png"
    exit 1
fi
echo "ok: an uncovered window shows its picture again"
