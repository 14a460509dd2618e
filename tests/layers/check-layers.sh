#!/usr/bin/env bash
# The layer check: every project header a source includes lies in its own folder or in one the
# folder may use, so dependencies point one way and no two folders include each other. Header
# names are unique in the repository, so a quoted include names its folder.
#
#   tests/layers/check-layers.sh [ROOT]
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root"

# FOLDER: the folders it may include from besides itself. Engine rooms in order, each using
# only those before it; the Qt layers on top; the command line over the engine.
declare -A uses=(
    [engine/base]=""
    [engine/io]="engine/base"
    [engine/nif]="engine/base engine/io"
    [engine/archive]="engine/base engine/io"
    [engine/game]="engine/base engine/io"
    [engine/mods]="engine/base engine/io"
    [engine/runs]="engine/base engine/io engine/nif engine/archive engine/game engine/mods"
    [platform]="engine/base engine/io engine/game engine/mods"
    [res]=""
    [shell]="engine/base engine/io engine/nif engine/archive engine/game engine/mods engine/runs platform res"
    [app]="engine/base engine/io engine/nif engine/archive engine/game engine/mods engine/runs platform res shell pages/multi pages/single pages/check"
    [packaging]="res"
    [cli]="engine/base engine/io engine/nif engine/archive engine/game engine/mods engine/runs platform"
)
for page in pages/*/; do
    page="${page%/}"
    uses[$page]="engine/base engine/io engine/nif engine/archive engine/game engine/mods engine/runs platform res shell"
done

layers="engine platform res shell pages app cli packaging"
declare -A home=()
status=0
while IFS= read -r header; do
    name="$(basename "$header")"
    folder="$(dirname "$header")"
    if [[ -n "${home[$name]:-}" ]]; then
        echo "$name is in both ${home[$name]} and $folder" >&2
        status=1
    fi
    home[$name]="$folder"
done < <(find $layers -name '*.h' | sort)

# unit (folder/name without extension) -> the units whose headers it includes
declare -A deps=()
while IFS= read -r source; do
    folder="$(dirname "$source")"
    unit="${source%.*}"
    [[ -v "uses[$folder]" ]] || { echo "$source: $folder is in no layer" >&2; status=1; continue; }
    while IFS= read -r included; do
        target="${home[$included]:-}"
        [[ -z "$target" ]] && continue
        other="$target/${included%.*}"
        [[ "$other" != "$unit" ]] && deps[$unit]+=" $other"
        [[ "$target" == "$folder" ]] && continue
        if [[ " ${uses[$folder]} " != *" $target "* ]]; then
            echo "$source includes $included from $target, which $folder may not use" >&2
            status=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$source" | xargs -r -n1 basename)
done < <(find $layers \( -name '*.h' -o -name '*.cpp' \) | sort)
# No two units include each other.
for unit in "${!deps[@]}"; do
    for other in ${deps[$unit]}; do
        if [[ "$unit" < "$other" && " ${deps[$other]:-} " == *" $unit "* ]]; then
            echo "$unit and $other include each other" >&2
            status=1
        fi
    done
done
exit "$status"
