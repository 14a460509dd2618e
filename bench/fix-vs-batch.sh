#!/usr/bin/env bash
# Times `varnhold-cli check DATA --fix-into OUT` over a Data folder of MODELS corpus models of
# which FIXES need a fix, against `varnhold-cli batch -r` writing the same FIXES models with a
# rule that makes the same change, side by side in one run, with the check alone beside them.
#
#   bench/fix-vs-batch.sh [VARNHOLD_CLI] [ROUNDS] [MODELS] [FIXES]
#
# The models needing a fix are the corpus models whose "textures\" paths were moved to
# "textures\old\" (by a batch), so that the check proposes each path's old place ("moved"); the
# others are corpus models whose every path is found. Every texture is an empty loose file.
# Models are hard links to those few files, in folders of 200. Defaults: 7 rounds, 20,000 models,
# 5,000 to fix. The varnhold-cli binary is the first argument, else $VARNHOLD_CLI, else it is
# built (Release) in $VARNHOLD_BENCH_BUILD (default build-bench). The two commands take turns, in
# an order that alternates from round to round, after a warm-up round; each writes into a folder
# of its own that is never deleted during the run (see the README); medians, their ratio, the
# core count and the load are printed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VARNHOLD_BENCH_BUILD:-$root/build-bench}"
corpus="${VARNHOLD_CORPUS:-$root/../shared/corpus}"
cli="${1:-${VARNHOLD_CLI:-}}"
rounds="${2:-7}"
count="${3:-20000}"
fixes="${4:-5000}"

# shellcheck source=bench-common.sh
source "$root/bench/bench-common.sh"
bench_cli fix-vs-batch
[ -f "$(ls "$corpus"/*.nif 2>/dev/null | head -1)" ] ||
    { echo "fix-vs-batch: no sample models in $corpus" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
data="$work/Data"
mkdir -p "$work/orig" "$data"
cp "$corpus"/*.nif "$work/orig/"
"$cli" batch "$work/orig" "$work/moved" --anywhere 'textures\' 'textures\old\' >/dev/null

# Every path of the corpus as a loose file, as written ('\' a folder), so that the originals find
# theirs and the moved ones find theirs under another folder (check ends with 1: paths missing).
{ "$cli" check "$work/orig" 2>/dev/null || true; } | cut -f3 | grep -v '^$' | grep -v '\\x' | sort -u |
    while IFS= read -r path; do
        file="$data/$(printf '%s' "$path" | tr '\\' '/')"
        mkdir -p "$(dirname "$file")"
        : >"$file"
    done

# Which corpus models the check leaves alone, and which moved ones it fixes.
probe="$work/probe"
cp -r "$data" "$probe"
cp -r "$work/orig" "$probe/orig"
cp -r "$work/moved" "$probe/moved"
proposed="$({ "$cli" check "$probe" 2>/dev/null || true; } | awk -F'\t' 'NF >= 4 && $4 != "" { print $1 }' | sort -u)"
rm -rf "$probe"
models=()
for model in "$work"/orig/*.nif; do
    grep -qxF "orig/$(basename "$model")" <<<"$proposed" || models+=("$model")
done
ok=("${models[@]}")
models=()
for model in "$work"/moved/*.nif; do
    name="$(basename "$model")"
    if grep -qxF "moved/$name" <<<"$proposed" && ! grep -qxF "orig/$name" <<<"$proposed"; then
        models+=("$model")
    fi
done
[ "${#models[@]}" -gt 0 ] || { echo "fix-vs-batch: no corpus model to fix" >&2; exit 2; }
link_models "$data/meshes/fix/f" "$fixes"
models=("${ok[@]}")
link_models "$data/meshes/ok/o" "$((count - fixes))"
cat "$work"/orig/*.nif "$work"/moved/*.nif >/dev/null

jobs="$(nproc)"
[ "$jobs" -le 6 ] || jobs=6
echo "$(nproc) cores (nproc), $jobs jobs; $count models, $fixes to fix (${#models[@]} kinds left alone); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
fix_times=()
batch_times=()
check_times=()
for round in $(seq 0 "$rounds"); do
    for turn in 0 1 2; do
        case $(((round + turn) % 3)) in
        0)
            t="$(wall_time -s 1 "$cli" check "$data" --fix-into "$work/fix-$round")"
            [ "$round" -eq 0 ] || fix_times+=("$t")
            ;;
        1)
            t="$(wall_time "$cli" batch "$data/meshes/fix" "$work/batch-$round" -r \
                --anywhere 'textures\old\' 'textures\')"
            [ "$round" -eq 0 ] || batch_times+=("$t")
            ;;
        2)
            t="$(wall_time -s 1 "$cli" check "$data")"
            [ "$round" -eq 0 ] || check_times+=("$t")
            ;;
        esac
    done
done
written="$(find "$work/fix-1" -name '*.nif' | wc -l)"
[ "$written" -eq "$fixes" ] || { echo "fix-vs-batch: the fix wrote $written models" >&2; exit 1; }
awk -v fix="$(median "${fix_times[@]}")" -v batch="$(median "${batch_times[@]}")" \
    -v check="$(median "${check_times[@]}")" -v rounds="$rounds" 'BEGIN {
    printf "medians of %d rounds: check --fix-into %.3f s; batch -r %.3f s: %.2f times (check alone %.3f s)\n",
        rounds, fix, batch, fix / batch, check
}'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
