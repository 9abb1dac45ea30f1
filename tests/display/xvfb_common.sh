# Shared by the Xvfb display tests (sourced): runs the player on a real X
# server with SDL's x11 driver and grabs the root window with ImageMagick.

# run_and_grab WORK APPLET SERVER_ARGS [COVER]: plays APPLET from WORK for
# two seconds (with COVER, another applet that ends by itself, played over
# it after 1.5 s, and one more second), then saves the screen as
# WORK/screen.png.
run_and_grab() {
    local work=$1 applet=$2 server=$3 cover=${4:-}
    local env="SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy SDL_NO_SIGNAL_HANDLERS=1"
    local middle="sleep 2"
    [ -n "$cover" ] && middle="sleep 1.5; $env \"$player\" \"$cover\" -quiet -backend sdl; sleep 1"
    cat > "$work/run.sh" <<RUN
#!/usr/bin/env bash
cd "$work"
$env "$player" "$applet" -quiet -backend sdl &
pid=\$!
$middle
/usr/bin/import -window root "$work/screen.png"
kill \$pid
wait \$pid 2> /dev/null
exit 0
RUN
    chmod +x "$work/run.sh"
    xvfb-run -a -s "$server" "$work/run.sh" || { echo "xvfb-run failed"; return 1; }
    [ -f "$work/screen.png" ] || { echo "no screenshot"; return 1; }
}

# pixel FILE X Y: the colour at X, Y as #RRGGBB.
pixel() { /usr/bin/convert "$1" -crop "1x1+$2+$3" +repage txt:- | grep -o '#[0-9A-F]\{6\}' | head -1; }
