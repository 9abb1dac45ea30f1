#!/usr/bin/env bash
# Runs the player on a real X server (Xvfb) with SDL's x11 driver, clicks a
# button and types keys with xdotool, and checks what the script printed:
# the button's callbacks, the keys in order, and the end on Escape.
# Exit 77 (skipped) when Xvfb or xdotool are missing.
# Usage: xvfb_input.sh LVC PLAYER
set -u
lvc=$1 player=$2
for tool in xvfb-run xdotool; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/input.lvs" <<'LVS'
applet display 1, {width = 200, height = 100, color = $000080, x = 0, y = 0, borderless = True}
MakeButton(1, #SIMPLEBUTTON, 20, 20, 60, 40, {
    OnMouseDown = function(msg) DebugPrint("down", msg.id) end,
    OnMouseUp = function(msg) DebugPrint("up", msg.id) end})
local typed, done = "", False
InstallEventHandler({OnKeyDown = function(msg)
    if msg.key == "ESC" then done = True else typed = typed .. msg.key end
end})
DebugPrint("ready")
repeat WaitEvent() until done
DebugPrint("typed", typed)
LVS
"$lvc" -o "$work/input.lva" "$work/input.lvs" || exit 1
cat > "$work/run.sh" <<RUN
#!/usr/bin/env bash
# SDL's x11 driver leaves D-Bus allocations at exit; the player's own leaks
# are the other tests' business.
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy SDL_NO_SIGNAL_HANDLERS=1 ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0 \
    timeout 30 "$player" "$work/input.lva" -quiet -backend sdl -debugdevice @stdout > "$work/out.txt" 2> "$work/err.txt" &
pid=\$!
for i in \$(seq 100); do grep -q ready "$work/out.txt" 2> /dev/null && break; sleep 0.1; done
sleep 0.5
# No window manager: the keyboard follows the pointer, so it rests on the window.
xdotool mousemove 40 30 sleep 0.2 click 1 sleep 0.2 mousemove 150 80 sleep 0.2
xdotool type --delay 50 "hi"
xdotool key Escape
wait \$pid
echo "exit \$?" >> "$work/out.txt"
RUN
chmod +x "$work/run.sh"
xvfb-run -a -s '-screen 0 640x480x24' "$work/run.sh" || { echo "xvfb-run failed"; exit 1; }
expected=$'ready\ndown 1\nup 1\ntyped hi\nexit 0'
if [ "$(cat "$work/out.txt")" != "$expected" ]; then
    echo "expected:"; echo "$expected"; echo "actual:"; cat "$work/out.txt"; echo "stderr:"; cat "$work/err.txt"
    exit 1
fi
echo "ok: the player saw the click and the keys"
