#!/usr/bin/env bash
# Times `varnhold-cli check` and `varnhold-cli batch -r -n` over trees of corpus models against
# the read floor (bench/ReadFloor.cpp: one thread walks the tree, JOBS threads read every model
# once), side by side in one run: the ratios are what the README gives.
#
#   bench/against-floor.sh [VARNHOLD_CLI] [ROUNDS] [CASES]
#
# CASES (default "2000:100000 20000:0 100000:0") are MODELS:LOOSE pairs: MODELS corpus models in
# folders of 200 and LOOSE empty .dds files in folders of 1,000. The models are hard links to the
# corpus files, so that 100,000 of them take no room. The varnhold-cli binary is the first
# argument, else $VARNHOLD_CLI, else it is built (Release) in $VARNHOLD_BENCH_BUILD (default
# build-bench) with the read floor beside it. The three commands take turns, in an order that
# rotates from round to round, after a warm-up round; medians of ROUNDS rounds (default 7),
# their ratios, the core count and the load are printed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VARNHOLD_BENCH_BUILD:-$root/build-bench}"
corpus="${VARNHOLD_CORPUS:-$root/../shared/corpus}"
cli="${1:-${VARNHOLD_CLI:-}}"
rounds="${2:-7}"
cases="${3:-2000:100000 20000:0 100000:0}"

# shellcheck source=bench-common.sh
source "$root/bench/bench-common.sh"
bench_cli against-floor varnhold_read_floor
floor="$(bench_tool against-floor varnhold_read_floor)"
models=("$corpus"/*.nif)
[ -f "${models[0]}" ] || { echo "against-floor: no sample models in $corpus" >&2; exit 2; }
jobs="$(nproc)"
[ "$jobs" -le 6 ] || jobs=6

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "$(nproc) cores (nproc), $jobs jobs; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for pair in $cases; do
    count="${pair%%:*}"
    loose="${pair##*:}"
    data="$work/Data-$count-$loose"
    link_models "$data/meshes/m" "$count"
    f=0
    while [ "$f" -lt "$loose" ]; do
        mkdir -p "$data/textures/loose/$((f / 1000))"
        (cd "$data/textures/loose/$((f / 1000))" && seq -f "%06g.dds" 0 999 | xargs touch)
        f=$((f + 1000))
    done
    cat "${models[@]}" >/dev/null

    check_times=()
    batch_times=()
    floor_times=()
    for round in $(seq 0 "$rounds"); do
        for turn in 0 1 2; do
            case $(((round + turn) % 3)) in
            0) t="$(wall_time -s 1 "$cli" check "$data")" ;;
            1) t="$(wall_time "$cli" batch "$data" "$work/out" -r -n --anywhere Textures textures)" ;;
            2) t="$(wall_time "$floor" "$data" "$jobs")" ;;
            esac
            if [ "$round" -gt 0 ]; then
                case $(((round + turn) % 3)) in
                0) check_times+=("$t") ;;
                1) batch_times+=("$t") ;;
                2) floor_times+=("$t") ;;
                esac
            fi
        done
    done
    awk -v check="$(median "${check_times[@]}")" -v batch="$(median "${batch_times[@]}")" \
        -v floor="$(median "${floor_times[@]}")" -v models="$count" -v loose="$loose" \
        -v rounds="$rounds" 'BEGIN {
        printf "%d models, %d loose textures (medians of %d rounds): floor %.3f s; check %.3f s (%.2f times); batch -r -n %.3f s (%.2f times)\n",
            models, loose, rounds, floor, check, check / floor, batch, batch / floor
    }'
    rm -rf "$data"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
