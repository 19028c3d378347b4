#!/bin/sh
# Makes the game's voice lines and sounds from the tables in assets/ (run by the build).
#   gen_audio.sh VOICE_TABLE SOUND_TABLE OUT_DIR
# Missing espeak-ng or sox only warns: the game then runs without those clips.
set -u
voices="$1"
sounds="$2"
out="$3"
mkdir -p "$out"
jobs=$(nproc 2>/dev/null || echo 4)
have() { command -v "$1" >/dev/null 2>&1; }

if ! have sox; then
    echo "warning: sox not found; no sounds or voice lines are generated" >&2
    exit 0
fi

# Sounds: one sox run per row.
grep -v '^#' "$sounds" | grep -v '^[[:space:]]*$' |
    while IFS='	' read -r name recipe; do printf '%s\t%s\n' "$name" "$recipe"; done |
    xargs -P "$jobs" -d '\n' -n 1 sh -c '
        name=$(printf "%s" "$1" | cut -f1); recipe=$(printf "%s" "$1" | cut -f2-)
        # shellcheck disable=SC2086
        sox -q -n -r 22050 -c 1 "'"$out"'/$name.ogg" $recipe gain -n -3 2>/dev/null ||
            echo "warning: sound $name not made" >&2' sh

if ! have espeak-ng; then
    echo "warning: espeak-ng not found; no voice lines are generated" >&2
    exit 0
fi
# Voice lines: espeak-ng to WAV, then sox to Ogg.
grep -v '^#' "$voices" | grep -v '^[[:space:]]*$' |
    xargs -P "$jobs" -d '\n' -n 1 sh -c '
        name=$(printf "%s" "$1" | cut -f1); voice=$(printf "%s" "$1" | cut -f2); text=$(printf "%s" "$1" | cut -f3-)
        tmp="'"$out"'/$name.tmp.wav"
        if espeak-ng -v "$voice" -s 150 -w "$tmp" "$text" 2>/dev/null && sox -q "$tmp" -r 22050 -c 1 "'"$out"'/$name.ogg" 2>/dev/null; then
            rm -f "$tmp"
        else
            rm -f "$tmp"; echo "warning: voice line $name not made" >&2
        fi' sh
exit 0
