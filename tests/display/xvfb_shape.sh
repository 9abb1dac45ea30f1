#!/usr/bin/env bash
# A BGPic with a mask shapes the real window: under Xvfb (white root, no
# window manager) with SDL's x11 driver, the masked-out right half of a
# 64x48 display shows the root window through it, the left half the picture.
# Exit 77 (skipped) when Xvfb or ImageMagick are missing.
# Usage: xvfb_shape.sh LVC PLAYER
set -u
lvc=$1 player=$2
source "$(dirname "$0")/xvfb_common.sh"
for tool in xvfb-run /usr/bin/import /usr/bin/convert; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Left half orange, right half black; black is the transparent colour.
/usr/bin/convert -size 64x48 xc:'#FF8000' -fill black -draw 'rectangle 32,0 63,47' "$work/pic.png" || exit 1
cat > "$work/shape.lvs" <<'LVS'
applet bgpic 1, "pic.png", {transparency = $000000, link = true}
applet display 1, {bgpic = 1, x = 20, y = 20, borderless = True}
Wait(3000, #MILLISECONDS)
LVS
(cd "$work" && "$lvc" -o shape.lva shape.lvs) || exit 1
run_and_grab "$work" "$work/shape.lva" '-screen 0 640x480x24 -wr' || exit 1
inside=$(pixel "$work/screen.png" 30 30) outside=$(pixel "$work/screen.png" 70 30) beyond=$(pixel "$work/screen.png" 120 30)
if [ "$inside" != "#FF8000" ] || [ "$outside" != "$beyond" ]; then
    echo "shaped window: $inside at the picture, $outside where the mask is clear, $beyond beside the window"
    cp "$work/screen.png" "${LV_FAILURE_DIR:-/tmp}/xvfb-shape-actual.png"
    exit 1
fi
echo "ok: the window is cut to the BGPic's mask"
