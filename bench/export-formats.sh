#!/usr/bin/env bash
# Export speed: one hour of G.726 SP exported to WAV, FLAC, Ogg Opus and MP3 by the tool,
# against ffmpeg encoding the tool's WAV export of the same hour to the same format (voice
# settings on both sides: FLAC level 5, Opus about 24 kbit/s, MP3 variable rate), in one run.
# Prints both times and the ratio tool / ffmpeg per format. Aim: a ratio of at most 1.
#   bench/export-formats.sh [BUILD]     (SECONDS_OF_AUDIO=3600 by default)
set -euo pipefail
build="${1:-build}"
cli="$build/pocketdeck-cli"
seconds="${SECONDS_OF_AUDIO:-3600}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Speech-like: a gliding tone in syllables, with a little noise.
sox -n -r 8000 -b 16 -c 1 "$work/speech.wav" synth "$seconds" sine 150-3000 synth pinknoise mix \
  tremolo 4 80 vol 0.5
"$cli" pack --codec g726 --mode SP -o "$work/hour.qkx" "$work/speech.wav" >/dev/null
"$cli" --store "$work" import "$work/hour.qkx" >/dev/null

# Seconds of CPU (user + system) of a command.
cpu() {
  local TIMEFORMAT='%U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.2f", $1 + $2 }'
}

wav=$(cpu "$cli" --store "$work" export 1 "$work/ref.wav")
printf "%-5s tool %6.2f s\n" wav "$wav"
declare -A ffargs=(
  [flac]="-c:a flac -compression_level 5"
  [opus]="-c:a libopus -b:a 24k -application voip"
  [mp3]="-c:a libmp3lame -q:a 7"
)
for f in flac opus mp3; do
  tool=$(cpu "$cli" --store "$work" export 1 "$work/tool.$f")
  # shellcheck disable=SC2086
  ff=$(cpu ffmpeg -nostdin -v error -y -i "$work/ref.wav" ${ffargs[$f]} "$work/ffmpeg.$f")
  awk -v f="$f" -v t="$tool" -v g="$ff" -v a="$(stat -c %s "$work/tool.$f")" \
      -v b="$(stat -c %s "$work/ffmpeg.$f")" 'BEGIN {
    printf "%-5s tool %6.2f s (%5.1f MB)  ffmpeg from WAV %6.2f s (%5.1f MB)  ratio %.2f\n",
           f, t, a / 1e6, g, b / 1e6, t / (g > 0 ? g : 0.01) }'
done
