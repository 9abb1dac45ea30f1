#!/usr/bin/env bash
# Compiles one test script, runs it in the player headless and compares what
# it printed with the expected-output file beside it (NAME.out). A run that
# ends with a non-zero exit status adds the line "[exit N]" to the output.
# A file NAME.input beside the script is played as scripted input on the
# null backend (platform/null/input_script.h).
# Player options for one script go in NAME.args beside it (one line).
# Usage: run_script_test.sh LVC PLAYER SCRIPT
set -u
lvc=$1 player=$2 script=$3
expected=${script%.lvs}.out
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
applet="$work/$(basename "${script%.lvs}").lva"
extra=()
[ -f "${script%.lvs}.args" ] && read -r -a extra < "${script%.lvs}.args"

# Compile from the script's folder so that reports name the file as written.
cd "$(dirname "$script")" || exit 1
if ! "$lvc" -o "$applet" "$(basename "$script")" > "$work/compile.txt" 2>&1; then
    echo "compile failed:"; cat "$work/compile.txt"; exit 1
fi
input=${script%.lvs}.input
if [ -f "$input" ]; then export LV_BACKEND=null LV_INPUT_SCRIPT="$input"; fi
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_NO_SIGNAL_HANDLERS=1 \
    timeout 60 "$player" "$applet" -quiet -debugdevice @stdout "${extra[@]}" > "$work/actual.txt" 2> "$work/stderr.txt"
status=$?
[ "$status" -eq 0 ] || echo "[exit $status]" >> "$work/actual.txt"
if ! diff -u "$expected" "$work/actual.txt"; then
    echo "--- standard error:"; cat "$work/stderr.txt"
    exit 1
fi
