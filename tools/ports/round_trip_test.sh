#!/usr/bin/env bash
# Round trips between processes over the message ports: the player against
# lvrexxd (with /bin/sh as its interpreter, and with the installed REXX
# interpreter when there is one) and against an lvport echo peer.
# Usage: round_trip_test.sh LVC PLAYER LVPORT LVREXXD SOURCE_DIR
set -u
lvc=$1 player=$2 lvport=$3 lvrexxd=$4 src=$5
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
export LV_PORT_DIR="$work/ports"
mkdir -m 700 "$LV_PORT_DIR"
failed=0

# run_applet NAME: compiles SOURCE_DIR/NAME.lvs and compares the player's output with NAME.out.
run_applet() {
    local name=$1 expected=${2:-$src/$1.out}
    (cd "$src" && "$lvc" -o "$work/$name.lva" "$name.lvs") > "$work/compile.txt" 2>&1 || { cat "$work/compile.txt"; failed=1; return; }
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 "$player" "$work/$name.lva" -quiet -debugdevice @stdout \
        > "$work/$name.txt" 2>&1 || echo "[exit $?]" >> "$work/$name.txt"
    diff -u "$expected" "$work/$name.txt" || failed=1
}

wait_for_port() {
    for _ in $(seq 100); do [ -S "$LV_PORT_DIR/$1" ] && return 0; sleep 0.05; done
    echo "port $1 did not appear"; failed=1
}

printf 'ARexx server is not running!\nARexx server is not running!\n' > "$work/no_server.expected"
run_applet no_server "$work/no_server.expected"

"$lvrexxd" --interpreter sh & pids+=($!)
"$lvport" --serve Echo > "$work/echo.txt" & pids+=($!)
wait_for_port REXX
wait_for_port Echo
run_applet round_trip
grep -qx '4 cmd "a b" "7"' "$work/echo.txt" || { echo "echo peer got:"; cat "$work/echo.txt"; failed=1; }

# lvport against lvrexxd: the result, and the return code as exit status.
[ "$("$lvport" --text REXX 'echo via lvport')" = "via lvport" ] || { echo "lvport --text failed"; failed=1; }
"$lvport" --text REXX 'exit 3' 2>/dev/null
[ $? -eq 3 ] || { echo "lvport did not pass the return code on"; failed=1; }
kill "${pids[0]}"; wait "${pids[0]}" 2>/dev/null

if command -v rexx >/dev/null || command -v regina >/dev/null; then
    "$lvrexxd" & pids+=($!)
    wait_for_port REXX
    echo 42 > "$work/regina.expected"
    run_applet regina "$work/regina.expected"
fi
exit $failed
