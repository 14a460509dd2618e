# What the tree benchmarks share; sourced, after they set root, build and cli.
#
# bench_cli NAME TARGET...: builds the targets (Release, in $build) when no varnhold-cli was
# given, and sets cli to the binary; exits when it is not one.
bench_cli() {
    local name="$1"
    shift
    if [ -z "$cli" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNHOLD_GUI=OFF
        cmake --build "$build" --target varnhold-cli "$@"
        cli="$build/cli/varnhold-cli"
    fi
    [ -x "$cli" ] || { echo "$name: $cli is not an executable" >&2; exit 2; }
}

# bench_tool NAME TOOL: the path of a benchmark program beside the given varnhold-cli, else in
# $build; exits when there is none.
bench_tool() {
    local tool="$(dirname "$cli")/../bench/$2"
    [ -x "$tool" ] || tool="$build/bench/$2"
    [ -x "$tool" ] || { echo "$1: no $2" >&2; exit 2; }
    printf '%s\n' "$tool"
}

# wall_time [-s MAX_STATUS] COMMAND...: the wall time in seconds of one run, after a sync; an
# exit status above MAX_STATUS (default 0) ends the benchmark (check's 1, paths missing, is its
# normal result over a generated tree).
wall_time() {
    local start end status=0 most=0
    if [ "$1" = "-s" ]; then
        most="$2"
        shift 2
    fi
    sync
    start="$EPOCHREALTIME"
    "$@" >/dev/null 2>&1 || status=$?
    end="$EPOCHREALTIME"
    [ "$status" -le "$most" ] || { echo "$* ended with $status" >&2; exit 1; }
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

# link_models PREFIX COUNT [START]: COUNT of the corpus models (the models array), from the
# START-th on in turn, as hard links (copies where no link can be made) in folders of 200 named
# PREFIX0, PREFIX1, ...: a tree of 100,000 models that takes no room.
link_models() {
    local prefix="$1" count="$2" start="${3:-0}" i=0 folder model
    while [ "$i" -lt "$count" ]; do
        folder="$prefix$((i / 200))"
        mkdir -p "$folder"
        model="${models[$(((start + i) % ${#models[@]}))]}"
        ln "$model" "$folder/$i-$(basename "$model")" 2>/dev/null ||
            cp "$model" "$folder/$i-$(basename "$model")"
        i=$((i + 1))
    done
}
