#!/usr/bin/env bash
# Times `varnhold-cli check` over a Data folder of 20,000 models (the sample corpus copied in a
# tree of 100 folders) with an index of 200,000 texture names (100,000 loose files and 100,000
# names in an archive), against `varnhold-cli batch -r -n` over the same models, which reads and
# scans every one of them. Both run with the default number of jobs.
#
#   bench/check-vs-batch.sh [VARNHOLD_CLI] [ROUNDS]
#
# The varnhold-cli binary is the first argument, else $VARNHOLD_CLI, else it is built (Release)
# in $VARNHOLD_BENCH_BUILD (default build-bench under the repository root), with the archive
# maker beside it. The corpus is VARNHOLD_CORPUS (default ../shared/corpus). The two commands
# take turns, in an order that rotates from round to round, after a warm-up round; the medians
# of ROUNDS rounds (default 7) and their ratio are printed with the core count.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VARNHOLD_BENCH_BUILD:-$root/build-bench}"
corpus="${VARNHOLD_CORPUS:-$root/../shared/corpus}"
cli="${1:-${VARNHOLD_CLI:-}}"
rounds="${2:-7}"

# shellcheck source=bench-common.sh
source "$root/bench/bench-common.sh"
bench_cli check-vs-batch varnhold_make_archive
maker="$(bench_tool check-vs-batch varnhold_make_archive)"
models=("$corpus"/*.nif)
[ -f "${models[0]}" ] || { echo "check-vs-batch: no sample models in $corpus" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
data="$work/Data"

# 20,000 models in 100 folders, the corpus models in turn.
i=0
for folder in $(seq -w 0 99); do
    mkdir -p "$data/meshes/m$folder"
    for _ in $(seq 200); do
        model="${models[$((i % ${#models[@]}))]}"
        cp "$model" "$data/meshes/m$folder/$i-$(basename "$model")"
        i=$((i + 1))
    done
done
# 100,000 loose textures in 100 folders, and 100,000 archived names.
for folder in $(seq -w 0 99); do
    mkdir -p "$data/textures/loose/$folder"
    (cd "$data/textures/loose/$folder" && seq -f "%06g.dds" 0 999 | xargs touch)
done
"$maker" "$data/Textures.bsa" 100000
cat "$data"/meshes/*/* >/dev/null

check_times=()
batch_times=()
for round in $(seq 0 "$rounds"); do
    for turn in 0 1; do
        case $(((round + turn) % 2)) in
        0) t="$(wall_time -s 1 "$cli" check "$data")" ;;
        1) t="$(wall_time "$cli" batch "$data/meshes" "$work/out" -r -n --anywhere Textures textures)" ;;
        esac
        if [ "$round" -gt 0 ]; then
            case $(((round + turn) % 2)) in
            0) check_times+=("$t") ;;
            1) batch_times+=("$t") ;;
            esac
        fi
    done
done
paths="$("$cli" check --json "$data" 2>/dev/null | wc -l || true)"
awk -v check="$(median "${check_times[@]}")" -v batch="$(median "${batch_times[@]}")" \
    -v cores="$(nproc)" -v paths="$paths" -v rounds="$rounds" 'BEGIN {
    printf "%d cores (nproc); 20000 models, %d texture paths, 200000 texture names; medians of %d rounds\n",
        cores, paths, rounds
    printf "check %.3f s; batch -r -n %.3f s; check / batch = %.2f (target at most 1.5)\n",
        check, batch, check / batch
}'
