#!/usr/bin/env bash
# Times `varnhold-cli check` and `varnhold-cli batch -r -n` over trees of corpus models against
# the read floor (bench/ReadFloor.cpp: one thread walks the tree, JOBS threads read every model
# once), side by side in one run: the ratios are what the README gives. Each command's peak
# memory (its largest resident set, from one more run) is printed beside the bytes of the names
# the check indexes.
#
#   bench/against-floor.sh [VARNHOLD_CLI] [ROUNDS] [CASES]
#
# CASES (default "2000:100000 20000:0 100000:0 20000:0:4") are MODELS:LOOSE[:ARCHIVES] triples:
# MODELS corpus models in folders of 200 and LOOSE empty .dds files in folders of 1,000. The
# models are hard links to the corpus files, so that 100,000 of them take no room. With
# ARCHIVES, the models are packed into that many archives in the Data folder instead (made by
# bench/MakeArchive.cpp): the floor then reads the archives' bytes once, and the batch, which
# reads no archive, goes over the same models as loose files. The varnhold-cli binary is the first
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
cases="${3:-2000:100000 20000:0 100000:0 20000:0:4}"

# shellcheck source=bench-common.sh
source "$root/bench/bench-common.sh"
bench_cli against-floor varnhold_read_floor varnhold_make_archive
floor="$(bench_tool against-floor varnhold_read_floor)"
maker="$(bench_tool against-floor varnhold_make_archive)"
models=("$corpus"/*.nif)
[ -f "${models[0]}" ] || { echo "against-floor: no sample models in $corpus" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "against-floor: no /usr/bin/time for the peak memory" >&2; exit 2; }
jobs="$(nproc)"
[ "$jobs" -le 6 ] || jobs=6

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# peak_kb [-s MAX_STATUS] COMMAND...: the largest resident set in KiB of one run.
peak_kb() {
    local most=0 status=0
    if [ "$1" = "-s" ]; then
        most="$2"
        shift 2
    fi
    /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 || status=$?
    [ "$status" -le "$most" ] || { echo "$* ended with $status" >&2; exit 1; }
    tail -n 1 "$work/peak"
}

echo "$(nproc) cores (nproc), $jobs jobs; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for triple in $cases; do
    IFS=: read -r count loose archives <<<"$triple"
    archives="${archives:-0}"
    data="$work/Data-$count-$loose-$archives"
    models_dir="$data"
    if [ "$archives" -gt 0 ]; then
        # The loose copy of the archived models is the batch's.
        models_dir="$work/Loose-$count"
        mkdir -p "$data"
        share=$(((count + archives - 1) / archives))
        for a in $(seq 0 $((archives - 1))); do
            start=$((a * share))
            n=$((count - start < share ? count - start : share))
            "$maker" "$data/Models$a.bsa" "$n" models "$start" "${models[@]}"
        done
        for a in $(seq 0 $((archives - 1))); do
            start=$((a * share))
            n=$((count - start < share ? count - start : share))
            link_models "$models_dir/meshes/m" "$n" "$start"
        done
    else
        link_models "$data/meshes/m" "$count"
    fi
    f=0
    while [ "$f" -lt "$loose" ]; do
        mkdir -p "$data/textures/loose/$((f / 1000))"
        (cd "$data/textures/loose/$((f / 1000))" && seq -f "%06g.dds" 0 999 | xargs touch)
        f=$((f + 1000))
    done
    cat "${models[@]}" >/dev/null
    if [ "$archives" -gt 0 ]; then
        cat "$data"/*.bsa >/dev/null
        floor_args=("$data" "$jobs" .bsa)
        # The names the check indexes: the loose files' paths and the archived models' names,
        # which are the paths of the loose copy.
        names="$( (cd "$data" && find . -type f -printf '%P\n') | wc -c)"
        names=$((names + $( (cd "$models_dir" && find . -type f -printf '%P\n') | wc -c)))
    else
        floor_args=("$data" "$jobs")
        names="$( (cd "$data" && find . -type f -printf '%P\n') | wc -c)"
    fi

    check_times=()
    batch_times=()
    floor_times=()
    for round in $(seq 0 "$rounds"); do
        for turn in 0 1 2; do
            case $(((round + turn) % 3)) in
            0) t="$(wall_time -s 1 "$cli" check "$data")" ;;
            1) t="$(wall_time "$cli" batch "$models_dir" "$work/out" -r -n --anywhere Textures textures)" ;;
            2) t="$(wall_time "$floor" "${floor_args[@]}")" ;;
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
    check_peak="$(peak_kb -s 1 "$cli" check "$data")"
    batch_peak="$(peak_kb "$cli" batch "$models_dir" "$work/out" -r -n --anywhere Textures textures)"
    where="loose"
    [ "$archives" -eq 0 ] || where="in $archives archives"
    awk -v check="$(median "${check_times[@]}")" -v batch="$(median "${batch_times[@]}")" \
        -v floor="$(median "${floor_times[@]}")" -v models="$count" -v loose="$loose" \
        -v where="$where" -v rounds="$rounds" -v checkPeak="$check_peak" \
        -v batchPeak="$batch_peak" -v names="$names" 'BEGIN {
        printf "%d models %s, %d loose textures (medians of %d rounds): floor %.3f s; check %.3f s (%.2f times); batch -r -n %.3f s (%.2f times)\n",
            models, where, loose, rounds, floor, check, check / floor, batch, batch / floor
        printf "  peak memory: check %.1f MiB; batch -r -n %.1f MiB; names indexed %.1f MiB; check / (2 batch + names) = %.2f\n",
            checkPeak / 1024, batchPeak / 1024, names / 1048576, checkPeak * 1024 / (2 * batchPeak * 1024 + names)
    }'
    rm -rf "$data" "$models_dir"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
