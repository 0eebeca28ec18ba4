#!/usr/bin/env bash
# CPU cost of playback: plays a one-minute G.726 track through ALSA's "null" device (which
# keeps real-time pace) and prints the CPU time as a share of one core. Aim: under 1 %.
set -euo pipefail
build="${1:-build}"
cli="$build/pocketdeck-cli"
seconds="${SECONDS_OF_AUDIO:-60}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 8000 -b 16 -c 1 "$work/tone.wav" synth "$seconds" sine 300-3000 vol 0.5
"$cli" pack --codec g726 --mode SP -o "$work/tone.qkx" "$work/tone.wav" >/dev/null
"$cli" --store "$work" import "$work/tone.qkx" >/dev/null
TIMEFORMAT='%U %S %R'
read -r user sys real < <( { time "$cli" --store "$work" play 1 --device null >/dev/null 2>&1; } 2>&1 )
awk -v u="$user" -v s="$sys" -v r="$real" -v n="$seconds" 'BEGIN {
  printf "played %d s of G.726 in %.1f s; CPU %.2f s = %.2f %% of one core\n", n, r, u + s, 100 * (u + s) / r }'
