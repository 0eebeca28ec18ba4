#!/usr/bin/env bash
# CPU cost of recording: records 60 s of G.726 SP from ALSA "default" on a private PulseAudio
# daemon (scripts/with-pulse-for-record) and prints the CPU time as a share of one core.
# Aim: at most 2 %.
#   bench/record-cpu.sh [BUILD]     (SECONDS_OF_AUDIO=60 by default)
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${SECONDS_OF_AUDIO:-60}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/scripts/with-pulse-for-record" bash -c '
  TIMEFORMAT="%U %S %R"
  { time "$1" --store "$2" record --seconds "$3" >/dev/null 2>&1; } 2>"$2/time"' \
  _ "$build/pocketdeck-cli" "$work" "$seconds"
read -r user sys real <"$work/time"
awk -v u="$user" -v s="$sys" -v r="$real" -v n="$seconds" 'BEGIN {
  printf "recorded %d s of G.726 SP in %.1f s; CPU %.2f s = %.2f %% of one core\n", n, r, u + s,
         100 * (u + s) / r }'
