#!/bin/sh
# Bytes written (wchar of /proc/PID/io) by one edit of the first voice folder: sort, move,
# retitle, lock and a one-track delete (with the backup it keeps for undo), at 100 and 999
# tracks, against the aims (sort <= 16 KiB, delete with its backup <= 64 KiB).
# Usage: bench/edit-bytes.sh [BUILD_DIR]   (default: build)
set -eu
build=${1:-build}
cli=$(cd "$build" && pwd)/pocketdeck-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
       XDG_CACHE_HOME="$work/home/cache" XDG_STATE_HOME="$work/home/state"
mkdir -p "$HOME"

# A tenth of a second of 8 kHz mono silence with a little noise.
python3 - "$work/tone.wav" <<'PY'
import struct, sys, random
rate, n = 8000, 800
data = b''.join(struct.pack('<h', random.randint(-300, 300)) for _ in range(n))
hdr = b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 1, rate, rate * 2, 2, 16) + b'data' + struct.pack('<I', len(data))
open(sys.argv[1], 'wb').write(hdr + data)
PY

# Runs the tool and prints the bytes it wrote (read before the process is reaped).
wrote() {
    python3 - "$cli" "$@" <<'PY'
import os, sys, subprocess
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.waitid(os.P_PID, p.pid, os.WEXITED | os.WNOWAIT)
with open('/proc/%d/io' % p.pid) as f:
    io = dict(line.split(': ') for line in f.read().splitlines())
p.wait()
if p.returncode != 0:
    sys.exit('failed (%d): %s' % (p.returncode, ' '.join(sys.argv[2:])))
print(int(io['wchar']))
PY
}

printf '%-8s %-8s %12s %12s %s\n' tracks edit bytes aim verdict
for count in 100 999; do
    wavs=""
    i=0
    while [ $i -lt $count ]; do wavs="$wavs $work/tone.wav"; i=$((i + 1)); done
    # shellcheck disable=SC2086
    "$cli" pack --codec adpcm2 --mode SP --title Track -o "$work/p$count.qkx" $wavs >/dev/null
    mkdir -p "$work/base$count"
    "$cli" --store "$work/base$count" import "$work/p$count.qkx" >/dev/null
    for edit in sort move retitle lock delete; do
        rm -rf "$work/s"
        cp -a "$work/base$count" "$work/s"
        case $edit in
            sort) args="sort date --descending"; aim=16384 ;;
            move) args="move 2 --to 1"; aim=16384 ;;
            retitle) args="retitle 5 Renamed"; aim=16384 ;;
            lock) args="lock 5"; aim=16384 ;;
            delete) args="delete 5 --yes"; aim=65536 ;;
        esac
        # shellcheck disable=SC2086
        bytes=$(wrote --store "$work/s" $args)
        verdict=met; [ "$bytes" -le "$aim" ] || verdict=over
        printf '%-8s %-8s %12s %12s %s\n' "$count" "$edit" "$bytes" "$aim" "$verdict"
    done
done
