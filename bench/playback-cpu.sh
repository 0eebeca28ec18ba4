#!/usr/bin/env bash
# CPU cost of playback through a sound server, against paplay in the same run.
#
#   bench/playback-cpu.sh [BUILD-DIR]
#
# Makes a one-minute G.726 track (SECONDS_OF_AUDIO to change it), exports it to WAV, and
# under a private PulseAudio daemon (scripts/with-pulse) plays it with `pocketdeck-cli play`
# two ways, straight to the server (POCKETDECK_SOUND=pulse) and through ALSA's "default" and
# its pulse plug-in (POCKETDECK_SOUND=alsa, the way before the server backend), and the WAV
# export with `paplay`, one after the other. For each it prints the CPU time (user + system)
# of the player and of the sound server meanwhile, and the ratio of their sum to paplay's sum.
# Aim for the server backend: at most 3. Also prints the decode's own share (the CPU of
# exporting the same track to WAV, which decodes it once), and the time from starting the
# player to its first sound, median of RUNS (3) starts per backend.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${PD_PULSE_SINK:-}" ]; then
  exec "$here/../scripts/with-pulse" "$0" "$@"
fi
build=$(cd "${1:-build}" && pwd)
cli="$build/pocketdeck-cli"
seconds="${SECONDS_OF_AUDIO:-60}"
runs="${RUNS:-3}"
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

# Prints the milliseconds from starting the command to the first sound on the sink's monitor,
# counted in the monitor's own samples (parec at a 2 ms latency); the median of RUNS starts.
first_sound() {
  /usr/bin/python3 - "$runs" "$@" <<'PY'
import os, signal, statistics, subprocess, sys, threading
runs, cmd = int(sys.argv[1]), sys.argv[2:]
rate = 8000
def once():
    rec = subprocess.Popen(["parec", "-d", "out.monitor", "--format=s16le", "--channels=1",
                            f"--rate={rate}", "--raw", "--latency-msec=2"],
                           stdout=subprocess.PIPE)
    count = 0
    start = None
    player = None
    result = None
    while result is None:
        data = rec.stdout.read(64)
        if not data:
            break
        n = len(data) // 2
        if player is None and count >= rate // 2:  # half a second of the monitor first
            start = count
            player = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if player is not None:
            for i in range(n):
                if data[2 * i] or data[2 * i + 1]:
                    result = (count + i - start) * 1000.0 / rate
                    break
        count += n
        if player is not None and count - start > 10 * rate:
            break
    rec.terminate(); rec.wait()
    if player is not None:
        player.send_signal(signal.SIGINT)
        player.wait()
    return result if result is not None else float("nan")
print(f"{statistics.median(once() for _ in range(runs)):.0f}")
PY
}

read -r srv_cpu srv_real srv_srv < <(measure env POCKETDECK_SOUND=pulse "$cli" --store "$work" play 1)
read -r alsa_cpu alsa_real alsa_srv < <(measure env POCKETDECK_SOUND=alsa "$cli" --store "$work" play 1)
read -r pa_cpu pa_real pa_srv < <(measure paplay "$work/export.wav")
read -r null_cpu null_real _ < <(measure "$cli" --store "$work" play 1 --device null)
read -r dec_cpu _ _ < <(measure "$cli" --store "$work" export 1 "$work/again.wav")
srv_first=$(first_sound env POCKETDECK_SOUND=pulse "$cli" --store "$work" play 1)
alsa_first=$(first_sound env POCKETDECK_SOUND=alsa "$cli" --store "$work" play 1)

printf 'one %d s G.726 track through PulseAudio (CPU = user + system seconds)\n' "$seconds"
printf '  pocketdeck-cli play, to the server : player %6.3f + server %5.2f  (%.1f s wall)\n' "$srv_cpu" "$srv_srv" "$srv_real"
printf '  pocketdeck-cli play, through ALSA  : player %6.3f + server %5.2f  (%.1f s wall)\n' "$alsa_cpu" "$alsa_srv" "$alsa_real"
printf '  paplay of the WAV export           : player %6.3f + server %5.2f  (%.1f s wall)\n' "$pa_cpu" "$pa_srv" "$pa_real"
printf '  pocketdeck-cli play --device null  : player %6.3f  (%.1f s wall; ALSA keeps the pace by the clock)\n' "$null_cpu" "$null_real"
printf '  decoding the track (export to WAV) : %6.3f\n' "$dec_cpu"
awk -v s="$srv_cpu" -v ss="$srv_srv" -v a="$alsa_cpu" -v as="$alsa_srv" -v p="$pa_cpu" \
    -v ps="$pa_srv" -v d="$dec_cpu" 'BEGIN {
  base = p + ps; if (base < 0.001) base = 0.001
  printf "ratio against paplay (player + server): to the server %.2f (aim: at most 3), through ALSA %.2f\n", (s + ss) / base, (a + as) / base
  if (s > 0) printf "decode share of the player CPU, to the server: %.0f %%\n", 100 * d / s }'
printf 'play to first sound (median of %d): to the server %s ms, through ALSA %s ms\n' "$runs" "$srv_first" "$alsa_first"
