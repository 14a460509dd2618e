#!/usr/bin/env bash
# Times `varnhold-cli batch` (writing) over a mixed folder of 2,500 corpus models against the
# copy floor (bench/ReadFloor.cpp with --copy-to: JOBS threads read every model once and write
# it to a new file), side by side in one run.
#
#   bench/batch-against-copy.sh [VARNHOLD_CLI] [ROUNDS]
#
# The folder is laid out as bench/batch-jobs.sh lays its mixed folder: the corpus models in
# turn, copied, 2,500 of them. The varnhold-cli binary is the first argument, else
# $VARNHOLD_CLI, else it is built (Release) in $VARNHOLD_BENCH_BUILD (default build-bench) with
# the read floor beside it. Each round runs the two in turn, in an order that alternates from
# round to round, each into a folder of its own that nothing was deleted from, after a sync; a
# warm-up round comes first. The medians of ROUNDS rounds (default 15), their ratio, the core
# count and the load are printed. Target: the batch within 1.3 times the copy.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VARNHOLD_BENCH_BUILD:-$root/build-bench}"
corpus="${VARNHOLD_CORPUS:-$root/../shared/corpus}"
cli="${1:-${VARNHOLD_CLI:-}}"
rounds="${2:-15}"
count=2500

# shellcheck source=bench-common.sh
source "$root/bench/bench-common.sh"
bench_cli batch-against-copy varnhold_read_floor
floor="$(bench_tool batch-against-copy varnhold_read_floor)"
models=("$corpus"/*.nif)
[ -f "${models[0]}" ] || { echo "batch-against-copy: no sample models in $corpus" >&2; exit 2; }
jobs="$(nproc)"
[ "$jobs" -le 6 ] || jobs=6

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

src="$work/mixed"
mkdir -p "$src"
i=0
while [ "$i" -lt "$count" ]; do
    for model in "${models[@]}"; do
        [ "$i" -lt "$count" ] || break
        cp "$model" "$src/$(printf '%04d' "$i")-$(basename "$model")"
        i=$((i + 1))
    done
done
cat "$src"/* >/dev/null

echo "$(nproc) cores (nproc), $jobs jobs; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
batch_times=()
copy_times=()
for round in $(seq 0 "$rounds"); do
    out="$work/out-$round"
    for turn in 0 1; do
        case $(((round + turn) % 2)) in
        0) t="$(wall_time "$cli" batch "$src" "$out-batch" --anywhere Textures textures)" ;;
        1) t="$(wall_time "$floor" "$src" "$jobs" .nif --copy-to "$out-copy")" ;;
        esac
        if [ "$round" -gt 0 ]; then
            case $(((round + turn) % 2)) in
            0) batch_times+=("$t") ;;
            1) copy_times+=("$t") ;;
            esac
        fi
    done
    written="$(find "$out-batch" -name '*.nif' | wc -l)"
    copied="$(find "$out-copy" -name '*.nif' | wc -l)"
    if [ "$written" -ne "$count" ] || [ "$copied" -ne "$count" ]; then
        echo "batch-against-copy: $written files written, $copied copied, of $count" >&2
        exit 1
    fi
done
awk -v batch="$(median "${batch_times[@]}")" -v copy="$(median "${copy_times[@]}")" \
    -v n="$count" -v rounds="$rounds" 'BEGIN {
    printf "mixed (%d models, medians of %d rounds): copy floor %.3f s; batch %.3f s (%.2f times)\n",
        n, rounds, copy, batch, batch / copy
}'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
