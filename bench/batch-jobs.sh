#!/usr/bin/env bash
# Times `varnhold-cli batch` with the default number of jobs and with -j 1 against `cp -r` of
# the same folder, on 500 copies of a 242 KB model and on a mixed folder of 2,500 models.
#
#   bench/batch-jobs.sh [VARNHOLD_CLI] [ROUNDS]
#
# The varnhold-cli binary is the first argument, else $VARNHOLD_CLI, else it is built (Release)
# in $VARNHOLD_BENCH_BUILD (default build-bench under the repository root). The models are the
# sample corpus (VARNHOLD_CORPUS, default ../shared/corpus); without it both folders are made of
# generated models. Each round runs the three commands in turn, in an order that rotates from
# round to round, each into a folder of its own that nothing was deleted from (a file system
# avoids reusing inodes freed a moment ago, which slows whoever creates files next), after a
# sync; a warm-up round comes first. The medians of ROUNDS rounds (default 15) and their ratios
# to cp -r are printed with the core count.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VARNHOLD_BENCH_BUILD:-$root/build-bench}"
corpus="${VARNHOLD_CORPUS:-$root/../shared/corpus}"
cli="${1:-${VARNHOLD_CLI:-}}"
rounds="${2:-15}"

# shellcheck source=bench-common.sh
source "$root/bench/bench-common.sh"
bench_cli batch-jobs varnhold_make_model

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Fills folder $1 with $2 models, cycling through the files named after it.
fill() {
    local folder="$1" count="$2" i=0 n
    shift 2
    mkdir -p "$folder"
    while [ "$i" -lt "$count" ]; do
        for model in "$@"; do
            [ "$i" -lt "$count" ] || break
            n="$(printf '%04d' "$i")"
            cp "$model" "$folder/$n-$(basename "$model")"
            i=$((i + 1))
        done
    done
}

if [ -f "$corpus/oblivion_chair.nif" ]; then
    fill "$work/chairs" 500 "$corpus/oblivion_chair.nif"
    fill "$work/mixed" 2500 "$corpus"/*.nif
    rule=(--anywhere Textures textures)
    source_note="sample corpus"
else
    maker="$build/bench/varnhold_make_model"
    [ -x "$maker" ] || { echo "batch-jobs: no corpus and no $maker" >&2; exit 2; }
    "$maker" "$work/model.nif" 256000 5
    fill "$work/chairs" 500 "$work/model.nif"
    for size in 1000 8000 30000 100000 400000; do
        "$maker" "$work/model-$size.nif" "$size" 3
    done
    fill "$work/mixed" 2500 "$work"/model-*.nif
    rule=(--anywhere textures Textures)
    source_note="generated models"
fi
cat "$work"/chairs/* "$work"/mixed/* >/dev/null

cores="$(nproc)"
echo "varnhold-cli: $cli; $cores cores (nproc), so $((cores < 6 ? cores : 6)) jobs by default;" \
    "$source_note; medians of $rounds rounds"

for set in chairs mixed; do
    src="$work/$set"
    count="$(find "$src" -name '*.nif' | wc -l)"
    copy_times=()
    default_times=()
    single_times=()
    for round in $(seq 0 "$rounds"); do
        out="$work/out-$set-$round"
        for turn in 0 1 2; do
            case $(((round + turn) % 3)) in
            0) t="$(wall_time cp -r "$src" "$out-cp")" ;;
            1) t="$(wall_time "$cli" batch "$src" "$out-default" "${rule[@]}")" ;;
            2) t="$(wall_time "$cli" batch "$src" "$out-single" -j 1 "${rule[@]}")" ;;
            esac
            if [ "$round" -gt 0 ]; then
                case $(((round + turn) % 3)) in
                0) copy_times+=("$t") ;;
                1) default_times+=("$t") ;;
                2) single_times+=("$t") ;;
                esac
            fi
        done
    done
    if ! diff -r -q "$work/out-$set-0-default" "$work/out-$set-0-single" >/dev/null; then
        echo "batch-jobs: the default jobs and -j 1 wrote different files" >&2
        exit 1
    fi
    awk -v set="$set" -v n="$count" -v copy="$(median "${copy_times[@]}")" \
        -v def="$(median "${default_times[@]}")" -v one="$(median "${single_times[@]}")" \
        -v cores="$cores" 'BEGIN {
        printf "%s (%d models): cp -r %.3f s; batch, default jobs %.3f s (%.2f); batch -j 1 %.3f s (%.2f)\n",
            set, n, copy, def, def / copy, one, one / copy
    }'
    rm -rf "$work"/out-"$set"-*
    sync
    sleep 6
done
echo "(targets: default jobs at most 0.6 (chairs) and 0.8 (mixed) with 4 or more cores," \
    "1.0 on 2 cores; -j 1 at most 1.4)"
