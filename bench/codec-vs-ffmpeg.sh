#!/bin/bash
# Packing and decoding against ffmpeg doing the same job on the same input, in alternated
# pairs (the median of RUNS pairs). For each job it prints our time, ffmpeg's, the ratio and
# our peak resident memory (/usr/bin/time). Aims: ADPCM2 decode <= 1.0x ffmpeg's IMA decoder,
# ADPCM2 SP/HQ pack <= 1.5x ffmpeg's IMA encoder, LP pack (the search encoder) <= 10 s for an
# hour, G.726 pack <= 1.3x ffmpeg's G.726 encoder, every pack <= 64 MB peak (printed beside
# ffmpeg's own peak and the ratio to the aim). TRC packs run against ffmpeg's libopus at 16 kbit/s.
# Usage: bench/codec-vs-ffmpeg.sh [BUILD_DIR]   (SECONDS_OF_AUDIO=3600 RUNS=3 JOBS="..." set;
# INPUT_RATE=44100 makes the packs' input at that rate, so both sides resample too)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cli="$build/pocketdeck-cli"
seconds=${SECONDS_OF_AUDIO:-3600}
runs=${RUNS:-3}
jobs=${JOBS:-"adpcm2-SP adpcm2-HQ adpcm2-LP g726-SP g726-LP trc-HQ decode-adpcm2-SP decode-adpcm2-HQ"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export POCKETDECK_TRC="$build/trc.so"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR"

# A voice-like input: a gliding, amplitude-modulated harmonic tone with noise.
input() {  # rate -> path
    local f="$work/in$1.wav"
    [ -f "$f" ] || ffmpeg -v error -f lavfi \
        -i "aevalsrc='0.25*(sin(2*PI*(150+40*sin(PI*t))*t)+0.5*sin(4*PI*(150+40*sin(PI*t))*t)+0.3*sin(6*PI*(150+40*sin(PI*t))*t))*(0.55+0.45*sin(8*PI*t))+0.02*(random(0)-0.5)':s=$1:d=$seconds" \
        -ac 1 -c:a pcm_s16le "$f"
    echo "$f"
}

# Runs a command; prints "seconds peak_kB".
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    cat "$work/time"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

report() {  # name ours[] theirs[] rss theirs_rss
    local ours theirs
    ours=$(printf '%s\n' $2 | median)
    theirs=$(printf '%s\n' $3 | median)
    printf '%-18s ours %7.2f s  ffmpeg %7.2f s  ratio %5.2f  peak RSS ours %6.1f MB  ffmpeg %5.1f MB  ours/64 MB %4.2f\n' \
        "$1" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)" "$(echo "$4 / 1024" | bc -l)" \
        "$(echo "$5 / 1024" | bc -l)" "$(echo "$4 / 65536" | bc -l)"
}

run_job() {
    local job=$1 codec mode rate ffargs ours="" theirs="" rss=0 frss=0 t
    case $job in
        decode-*) codec=${job#decode-}; codec=${codec%-*}; mode=${job##*-} ;;
        *) codec=${job%-*}; mode=${job#*-} ;;
    esac
    case $codec-$mode in
        adpcm2-SP) rate=8000; ffargs="-c:a adpcm_ima_wav" ;;
        adpcm2-HQ) rate=16000; ffargs="-c:a adpcm_ima_wav" ;;
        adpcm2-LP) rate=6400; ffargs="-c:a adpcm_ima_wav" ;;
        g726-SP) rate=8000; ffargs="-c:a g726 -b:a 32k" ;;
        g726-LP) rate=8000; ffargs="-c:a g726 -b:a 16k" ;;
        trc-HQ) rate=12000; ffargs="-c:a libopus -b:a 16k -f ogg" ;;
        trc-*) rate=8000; ffargs="-c:a libopus -b:a 16k -f ogg" ;;
    esac
    if [[ $job != decode-* && -n ${INPUT_RATE:-} ]]; then
        ffargs+=" -ar $rate"
        rate=$INPUT_RATE
    fi
    local in; in=$(input $rate)
    for _ in $(seq "$runs"); do
        if [[ $job == decode-* ]]; then
            local store="$work/store-$codec-$mode"
            if [ ! -d "$store" ]; then
                mkdir -p "$store"
                "$cli" pack --codec "$codec" --mode "$mode" -o "$work/d.qkx" "$in" > /dev/null
                "$cli" --store "$store/" import "$work/d.qkx" > /dev/null
                ffmpeg -v error -y -i "$in" $ffargs "$work/ima.wav"
            fi
            t=$(measure "$cli" --store "$store/" export 1 "$work/ours.wav"); ours+=" ${t% *}"
            [ "${t#* }" -gt "$rss" ] && rss=${t#* }
            t=$(measure ffmpeg -v error -y -i "$work/ima.wav" -c:a pcm_s16le "$work/theirs.wav")
            theirs+=" ${t% *}"
        else
            t=$(measure "$cli" pack --codec "$codec" --mode "$mode" -o "$work/p.qkx" "$in")
            ours+=" ${t% *}"
            [ "${t#* }" -gt "$rss" ] && rss=${t#* }
            t=$(measure ffmpeg -v error -y -i "$in" $ffargs "$work/theirs.wav"); theirs+=" ${t% *}"
        fi
        [ "${t#* }" -gt "$frss" ] && frss=${t#* }
    done
    report "$job" "$ours" "$theirs" "$rss" "$frss"
}

echo "audio: $seconds s, median of $runs alternated pairs"
for job in $jobs; do run_job "$job"; done
