#!/usr/bin/env bash
# Transcription over a long session, measured with pallwyn-bench-stream.
#
# usage: benchmarks/long-session.sh [OUT_DIR]
#
# Makes the clip at run time from Debian's pocketsphinx-testdata (the five read utterances, each
# followed by 1.5 s of silence, looped LOOPS times: about 16 minutes at 30 loops), then runs, for
# each source (the speech engine's microphone recorder, and the system-audio capture):
#   1. the long session at SPEED times real time, one JSON line per WINDOW seconds of audio
#      ({"window_start_s","segments","latency_median_s","latency_p95_s","cpu_s","rss_mb"}), and
#      the summary line with the word error rate against the looped transcript;
#   2. the five utterances once, for the streamed word error rate ("wer" of the last line);
#   3. SILENCE seconds of digital silence, for the CPU time an idle stream costs.
# Each run's output goes to OUT_DIR/<source>-<run>.jsonl, its log to <source>-<run>.log (OUT_DIR
# defaults to a new temporary folder); a table of the figures is printed at the end.
#
# Environment: BENCH (the program; default build/default/tests/pallwyn-bench-stream of this
# checkout), LOOPS (30), SPEED (1: real time; more for a quick look, which leaves the decoder less
# time per second of audio than a live session has), WINDOW (300), SILENCE (120), SOURCES ("mic
# device"; the two sources are measured one after the other, never at the same time).
# Needs sox and pocketsphinx-testdata (scripts/deps/audio.txt).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${BENCH:-$here/build/default/tests/pallwyn-bench-stream}"
loops="${LOOPS:-30}"
speed="${SPEED:-1}"
window="${WINDOW:-300}"
silence="${SILENCE:-120}"
sources="${SOURCES:-mic device}"
data=/usr/share/pocketsphinx/test/data/librivox
out="${1:-$(mktemp -d -t pallwyn-long-session.XXXXXX)}"
mkdir -p "$out"

[ -x "$bench" ] || { echo "$bench is missing: cmake --build --preset default --target pallwyn-bench-stream" >&2; exit 1; }
[ -d "$data" ] || { echo "$data is missing: install pocketsphinx-testdata" >&2; exit 1; }

# The clip: each utterance, then 1.5 s of silence; the transcript without markers and ids.
work="$(mktemp -d -t pallwyn-clip.XXXXXX)"
trap 'rm -rf "$work"' EXIT
sox -n -r 16000 -c 1 -b 16 "$work/pause.wav" trim 0 1.5
parts=()
for id in 0870 0880 0890 0920 0930; do
    parts+=("$data/sense_and_sensibility_01_austen_64kb-$id.wav" "$work/pause.wav")
done
sox "${parts[@]}" -b 16 -e signed-integer "$work/once.wav"
sed -e 's/<s>//g; s/<\/s>//g; s/([^)]*)//g' "$data/transcription" | tr -s ' \n' ' ' > "$work/once.txt"
sox "$work/once.wav" "$work/long.wav" repeat $((loops - 1))
: > "$work/long.txt"
for _ in $(seq "$loops"); do cat "$work/once.txt" >> "$work/long.txt"; done
sox -n -r 16000 -c 1 -b 16 "$work/silence.wav" trim 0 "$silence"
echo "clip: $(soxi -D "$work/long.wav") s; output in $out" >&2

for source in $sources; do
    echo "[$source] long session ($loops loops, speed $speed)" >&2
    "$bench" "$work/long.wav" --source "$source" --speed "$speed" --window-s "$window" \
        --reference "$work/long.txt" > "$out/$source-long.jsonl" 2> "$out/$source-long.log"
    echo "[$source] five utterances" >&2
    "$bench" "$work/once.wav" --source "$source" --speed "$speed" --reference "$work/once.txt" \
        > "$out/$source-once.jsonl" 2> "$out/$source-once.log"
    echo "[$source] silence" >&2
    "$bench" "$work/silence.wav" --source "$source" --speed "$speed" \
        > "$out/$source-silence.jsonl" 2> "$out/$source-silence.log"
done

python3 - "$out" "$sources" "$silence" "$(soxi -D "$work/long.wav")" <<'EOF'
import json, sys
out, sources, silence = sys.argv[1], sys.argv[2].split(), float(sys.argv[3])
played = float(sys.argv[4]) + 5  # the benchmark plays 5 s of silence after the file
def lines(path):
    return [json.loads(l) for l in open(path) if l.startswith('{')]
for source in sources:
    long = lines(f"{out}/{source}-long.jsonl")
    windows = [l for l in long if 'window_start_s' in l]
    summary = long[-1]
    print(f"--source {source}")
    print("| window of audio | segments | latency median | latency p95 | CPU s per s of audio | RSS MB |")
    print("|---|---|---|---|---|---|")
    for i, w in enumerate(windows):
        start = w['window_start_s']
        end = windows[i + 1]['window_start_s'] if i + 1 < len(windows) else played
        span = f"{start/60:.1f}–{end/60:.1f} min"
        cpu = f"{w['cpu_s']/(end - start):.3f}"
        print(f"| {span} | {w['segments']} | {w['latency_median_s']:.2f} s | {w['latency_p95_s']:.2f} s | {cpu} | {w['rss_mb']:.0f} |")
    once = lines(f"{out}/{source}-once.jsonl")[-1]
    quiet = lines(f"{out}/{source}-silence.jsonl")[-1]
    print(f"whole session: {summary['segments']} segments, median {summary['latency_median_s']:.2f} s, "
          f"p95 {summary['latency_p95_s']:.2f} s, CPU {summary['cpu_s']:.0f} s, WER {summary.get('wer', float('nan')):.3f}")
    print(f"five utterances: WER {once.get('wer', float('nan')):.3f}; "
          f"silence: {quiet['cpu_s']:.2f} s CPU for {silence:.0f} s (+5 s) of silence\n")
EOF
