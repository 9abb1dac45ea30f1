#!/usr/bin/env bash
# Runs the player on a real X server (Xvfb) with SDL's x11 driver, grabs the
# screen with ImageMagick's import and checks that the window shows what the
# headless backend shows for the same display (display_test's frames): a
# 64x48 display filled with $FF8000 at the top-left corner, nothing else
# (no window manager, so no frame). The applet also saves its own grab of
# the screen (SaveSnapshot with #SNAPDESKTOP), which must show the same.
# Exit 77 (skipped) when Xvfb or ImageMagick are missing.
# Usage: xvfb_screenshot.sh LVC PLAYER
set -u
lvc=$1 player=$2
source "$(dirname "$0")/xvfb_common.sh"
for tool in xvfb-run /usr/bin/import; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/shot.lvs" <<'LVS'
applet display 1, {width = 64, height = 48, color = $FF8000, x = 0, y = 0, borderless = True}
Wait(1000, #MILLISECONDS)
SaveSnapshot("desktop.png", #SNAPDESKTOP, #IMGFMT_PNG)
Wait(3000, #MILLISECONDS)
LVS
"$lvc" -o "$work/shot.lva" "$work/shot.lvs" || exit 1
run_and_grab "$work" "$work/shot.lva" '-screen 0 640x480x24' || exit 1
# Every pixel of the window's area, and the first pixel beside it.
inside=$(/usr/bin/convert "$work/screen.png" -crop 64x48+0+0 +repage -unique-colors txt:- | grep -c '^[0-9]')
colour=$(pixel "$work/screen.png" 10 10)
outside=$(pixel "$work/screen.png" 64 10)
if [ "$inside" != 1 ] || [ "$colour" != "#FF8000" ] || [ "$outside" = "#FF8000" ]; then
    echo "window shows $inside colours, $colour inside, $outside outside (expected one colour #FF8000)"
    cp "$work/screen.png" "${LV_FAILURE_DIR:-/tmp}/xvfb-screen-actual.png"
    exit 1
fi
[ -f "$work/desktop.png" ] || { echo "the player saved no grab of the screen"; exit 1; }
grabbed=$(pixel "$work/desktop.png" 10 10)
beside=$(pixel "$work/desktop.png" 64 10)
size=$(/usr/bin/identify -format '%wx%h' "$work/desktop.png")
if [ "$grabbed" != "#FF8000" ] || [ "$beside" != "$outside" ] || [ "$size" != 640x480 ]; then
    echo "the player's screen grab ($size) shows $grabbed inside and $beside beside the window"
    exit 1
fi
echo "ok: the X window shows the headless frame, and the player's screen grab shows it too"
