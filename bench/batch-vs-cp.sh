#!/usr/bin/env bash
# Times `varnhold-cli batch` over a folder of 500 models against `cp -r` of the same folder.
#
#   bench/batch-vs-cp.sh [VARNHOLD_CLI]
#
# The varnhold-cli binary is the argument, else $VARNHOLD_CLI, else it is built (Release) in
# $VARNHOLD_BENCH_BUILD (default build-bench under the repository root). The model is the
# corpus chair when the corpus is there, else a generated 250 KB model with 5 texture
# references. The two commands take turns writing a new folder, once to warm up and then 9
# times each; the medians and their ratio are printed. hyperfine times them when it is
# installed, /usr/bin/time (to 10 ms) otherwise. Target: the batch within 1.5 times the copy.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VARNHOLD_BENCH_BUILD:-$root/build-bench}"
corpus="${VARNHOLD_CORPUS:-$root/../shared/corpus}"
cli="${1:-${VARNHOLD_CLI:-}}"
copies=500
runs=9
target=1.5

# shellcheck source=../scripts/packages.sh
source "$root/scripts/packages.sh"
command -v hyperfine >/dev/null || ensure_packages time

configured=false
build_target() {
    if [ "$configured" = false ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNHOLD_GUI=OFF
        configured=true
    fi
    cmake --build "$build" --target "$1"
}

if [ -z "$cli" ]; then
    build_target varnhold-cli
    cli="$build/cli/varnhold-cli"
fi
[ -x "$cli" ] || { echo "batch-vs-cp: $cli is not an executable" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ -f "$corpus/oblivion_chair.nif" ]; then
    cp "$corpus/oblivion_chair.nif" "$work/model.nif"
    rule=(--anywhere Textures textures)
else
    build_target varnhold_make_model
    "$build/bench/varnhold_make_model" "$work/model.nif" 256000 5
    rule=(--anywhere textures Textures)
fi
mkdir "$work/models"
for i in $(seq -w 1 "$copies"); do
    cp "$work/model.nif" "$work/models/model$i.nif"
done
cat "$work"/models/* >/dev/null

# Prints the wall time in seconds of one run of the command into the new folder $work/out.
wall_time() {
    rm -rf "$work/out"
    if command -v hyperfine >/dev/null; then
        hyperfine --shell bash --style none --runs 1 --export-json "$work/time.json" \
            "$(printf '%q ' "$@")" >/dev/null
        grep -o '"mean": *[0-9.e+-]*' "$work/time.json" | head -n 1 | sed 's/.*: *//'
        return
    fi
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
    # "Elapsed (wall clock) time (h:mm:ss or m:ss): 0:01.23"
    awk -F': ' '/Elapsed/ { n = split($2, part, ":"); s = 0
        for (i = 1; i <= n; i++) s = s * 60 + part[i]; print s }' "$work/time.txt"
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

# The two commands take turns, so that a change in the machine's load falls on both; the
# first round warms up.
copy_times=()
batch_times=()
for round in $(seq 0 "$runs"); do
    copy="$(wall_time cp -r "$work/models" "$work/out")"
    batch="$(wall_time "$cli" batch "$work/models" "$work/out" "${rule[@]}")"
    if [ "$round" -gt 0 ]; then
        copy_times+=("$copy")
        batch_times+=("$batch")
    fi
done
copy_time="$(median "${copy_times[@]}")"
batch_time="$(median "${batch_times[@]}")"

written="$(find "$work/out" -name '*.nif' | wc -l)"
if [ "$written" -ne "$copies" ] || cmp -s "$work/models/model001.nif" "$work/out/model001.nif"; then
    echo "batch-vs-cp: the batch did not rewrite all $copies models" >&2
    exit 1
fi

awk -v copy="$copy_time" -v batch="$batch_time" -v target="$target" -v n="$copies" \
    -v size="$(stat -c %s "$work/model.nif")" 'BEGIN {
    ratio = sprintf("%.2f", batch / copy) + 0
    printf "%d models of %d bytes\n", n, size
    printf "cp -r:  %.3f s\n", copy
    printf "batch:  %.3f s\n", batch
    printf "ratio:  %.2f (target: at most %.1f, %s)\n", ratio, target,
        ratio <= target ? "met" : "missed"
}'
