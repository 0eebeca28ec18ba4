#!/usr/bin/env bash
# CPU cost of playback through a sound server, against paplay in the same run.
#
#   bench/playback-cpu.sh [BUILD-DIR]
#
# Makes a one-minute G.726 track (SECONDS_OF_AUDIO to change it), exports it to WAV, and
# under a private PulseAudio daemon (scripts/with-pulse) plays it with `pocketdeck-cli play`
# (ALSA "default", through the pulse plug-in) and the WAV export with `paplay`, one after the
# other. Prints the CPU time (user + system) of each and the ratio. Aim: at most 1.5.
# Also prints the cost through ALSA's "null" device, which keeps real-time pace by the clock.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${PD_PULSE_SINK:-}" ]; then
  exec "$here/../scripts/with-pulse" "$0" "$@"
fi
build=$(cd "${1:-build}" && pwd)
cli="$build/pocketdeck-cli"
seconds="${SECONDS_OF_AUDIO:-60}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 8000 -b 16 -c 1 "$work/tone.wav" synth "$seconds" sine 300-3000 vol 0.5
"$cli" pack --codec g726 --mode SP -o "$work/tone.qkx" "$work/tone.wav" >/dev/null
"$cli" --store "$work" import "$work/tone.qkx" >/dev/null
"$cli" --store "$work" export 1 "$work/export.wav" >/dev/null

# Prints "cpu real server" in seconds: the command's CPU time (user + system, from
# getrusage), its wall time, and the CPU the sound server spent meanwhile.
measure() {
  /usr/bin/python3 - "$PD_PULSE_PID" "$@" <<'PY'
import os, resource, subprocess, sys, time
server = sys.argv[1]
def server_cpu():
    fields = open(f"/proc/{server}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
s0, t0 = server_cpu(), time.monotonic()
subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
t1, s1 = time.monotonic(), server_cpu()
ru = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{ru.ru_utime + ru.ru_stime:.3f} {t1 - t0:.2f} {s1 - s0:.2f}")
PY
}

read -r cli_cpu cli_real cli_srv < <(measure "$cli" --store "$work" play 1)
read -r pa_cpu pa_real pa_srv < <(measure paplay "$work/export.wav")
read -r null_cpu null_real _ < <(measure "$cli" --store "$work" play 1 --device null)

printf 'one %d s G.726 track through PulseAudio\n' "$seconds"
printf '  pocketdeck-cli play : CPU %6.3f s  (%.1f s wall; sound server %.2f s)\n' "$cli_cpu" "$cli_real" "$cli_srv"
printf '  paplay of the WAV   : CPU %6.3f s  (%.1f s wall; sound server %.2f s)\n' "$pa_cpu" "$pa_real" "$pa_srv"
printf '  pocketdeck-cli play --device null : CPU %6.3f s  (%.1f s wall)\n' "$null_cpu" "$null_real"
awk -v a="$cli_cpu" -v b="$pa_cpu" 'BEGIN {
  if (b < 0.001) b = 0.001
  printf "ratio against paplay: %.2f (aim: at most 1.5)\n", a / b }'
