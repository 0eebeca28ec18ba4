#!/usr/bin/env bash
# CPU cost of the listening tools: plays a one-minute G.726 track (a voiced tone with a
# one-second pause every four seconds) through ALSA's "null" device (real-time pace) twice in
# one run: at 1.0x plain, then at 2.0x with skip silence and clear voice. Prints each CPU time
# as a share of one core and the ratio of the two. Aim: the second at most 2 % of one core.
set -euo pipefail
build="${1:-build}"
cli="$build/pocketdeck-cli"
seconds="${SECONDS_OF_AUDIO:-60}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/voice.wav" "$seconds" <<'PY'
import math, struct, sys, wave
path, seconds = sys.argv[1], int(sys.argv[2])
rate = 8000
frames = bytearray()
phase = 0.0
for i in range(rate * seconds):
    t = i / rate
    phase += 2 * math.pi * (150 + 40 * math.sin(2 * math.pi * 0.5 * t)) / rate
    v = 0.0 if t % 4.0 > 3.0 else sum(math.sin(h * phase) / h for h in range(1, 8)) * 6000
    frames += struct.pack('<h', int(v))
with wave.open(path, 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(frames))
PY
"$cli" pack --codec g726 --mode SP -o "$work/voice.qkx" "$work/voice.wav" >/dev/null
"$cli" --store "$work" import "$work/voice.qkx" >/dev/null
TIMEFORMAT='%U %S %R'
measure() {
  local user sys real
  read -r user sys real < <( { time "$cli" --store "$work" play 1 --device null "$@" >/dev/null 2>&1; } 2>&1 )
  awk -v u="$user" -v s="$sys" -v r="$real" 'BEGIN { printf "%.3f %.2f %.4f\n", u + s, r, 100 * (u + s) / r }'
}
read -r plainCpu plainReal plainShare < <(measure)
read -r listenCpu listenReal listenShare < <(measure --speed 2.0 --skip-silence --clear-voice)
awk -v n="$seconds" -v pc="$plainCpu" -v pr="$plainReal" -v ps="$plainShare" \
    -v lc="$listenCpu" -v lr="$listenReal" -v ls="$listenShare" 'BEGIN {
  printf "1.0x plain:                       %d s of track in %.1f s; CPU %.2f s = %.2f %% of one core\n", n, pr, pc, ps
  printf "2.0x, skip silence, clear voice:  %d s of track in %.1f s; CPU %.2f s = %.2f %% of one core\n", n, lr, lc, ls
  printf "ratio of the shares (listening / plain): %.2f\n", (ps > 0 ? ls / ps : 0) }'
