#!/usr/bin/env bash
# An applet made by lvc with a preloaded BGPic, a preloaded brush and two
# displays: display 1 shows the BGPic autoscaled (nearest) to 3x its size,
# display 2 is filled with the brush as a texture. The script's first
# statements save what each window shows (its first frame, on the headless
# backend) as PNG; ImageMagick compares them with the golden images
# first_frame_1.png and first_frame_2.png pixel for pixel.
# Exit 77 (skipped) without ImageMagick. LV_UPDATE_GOLDEN=1 rewrites the
# golden images instead.
# Usage: first_frame.sh LVC PLAYER
set -u
lvc=$1 player=$2
here=$(cd "$(dirname "$0")" && pwd)
[ -x /usr/bin/compare ] || { echo "skipped: ImageMagick missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/first_frame_bgpic.png" "$here/first_frame_texture.png" "$work/"
cat > "$work/first.lvs" <<'LVS'
applet bgpic 1, "first_frame_bgpic.png"
applet brush 2, "first_frame_texture.png"
applet display 1, {bgpic = 1, scalemode = #SCALEMODE_AUTO, scalewidth = 96, scaleheight = 72, title = "First"}
applet display 2, {width = 20, height = 10, fillstyle = #FILLTEXTURE, texturebrush = 2, texturex = 1, x = 0, y = 0}
SaveSnapshot("shot_1.png", #SNAPWINDOW, #IMGFMT_PNG)
SelectDisplay(2)
SaveSnapshot("shot_2.png", #SNAPWINDOW, #IMGFMT_PNG)
LVS
cd "$work" || exit 1
"$lvc" -o first.lva first.lvs || exit 1
LV_BACKEND=null "$player" first.lva -quiet || { echo "the player failed"; exit 1; }
status=0
for n in 1 2; do
    if [ -n "${LV_UPDATE_GOLDEN:-}" ]; then cp "shot_$n.png" "$here/first_frame_$n.png"; continue; fi
    diff=$(/usr/bin/compare -metric AE "$here/first_frame_$n.png" "shot_$n.png" "diff_$n.png" 2>&1)
    if [ "$diff" != 0 ]; then
        echo "display $n: $diff pixels differ from first_frame_$n.png"
        out=${LV_FAILURE_DIR:-/tmp}
        cp "shot_$n.png" "$out/first_frame_$n-actual.png"
        cp "$here/first_frame_$n.png" "$out/first_frame_$n-expected.png"
        cp "diff_$n.png" "$out/first_frame_$n-diff.png" 2> /dev/null
        status=1
    fi
done
[ "$status" = 0 ] && echo "ok: both first frames match"
exit $status
