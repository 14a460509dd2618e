#!/usr/bin/env bash
# Peak memory of `varnhold-cli` on two 300 MB models of version 20.2.0.7 whose header holds 50
# million blocks or 75 million strings, with one path in the string table and one in the last
# block: list, replace (both paths longer), batch -j 6 (the same rule) and check, each under
# /usr/bin/time -v. Prints the model's size and each command's maximum resident set size.
#
#   bench/header-memory.sh [VARNHOLD_CLI]
#
# The varnhold-cli binary is the first argument, else $VARNHOLD_CLI, else build/cli/varnhold-cli
# under the repository root. Needs python3 to write the models and about 1.2 GB in TMPDIR.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cli="${1:-${VARNHOLD_CLI:-$root/build/cli/varnhold-cli}}"
[ -x "$cli" ] || { echo "header-memory: $cli is not an executable" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "header-memory: /usr/bin/time is missing (Debian: time)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# model FILE BLOCKS STRINGS: a Fallout 3 style header (user version 11, BS version 34), every
# block empty but the last, every string empty but one path after them.
model() {
    python3 - "$@" <<'EOF'
import struct, sys
path, blocks, strings = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def str8(text): return bytes([len(text) + 1]) + text + b'\0'
def str32(text): return struct.pack('<I', len(text)) + text
ref = str32(b'textures\\a.dds')
with open(path, 'wb') as out:
    out.write(b'Gamebryo File Format, Version 20.2.0.7\n')
    out.write(struct.pack('<IBII', 0x14020007, 1, 11, blocks))
    out.write(struct.pack('<I', 34) + str8(b'author') + str8(b'process') + str8(b'export'))
    out.write(struct.pack('<H', 1) + str32(b'NiNode'))
    out.write(b'\0\0' * blocks)
    out.write(b'\0\0\0\0' * (blocks - 1) + struct.pack('<I', len(ref) + 4))
    out.write(struct.pack('<II', strings + 1, 14) + b'\0\0\0\0' * strings + ref)
    out.write(struct.pack('<I', 0))
    out.write(b'\xee\xee' + ref + b'\xee\xee')
    out.write(struct.pack('<II', 1, 0))
EOF
}

# Prints the maximum resident set size of one run of the command, in MiB.
peak() {
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt" || true
    awk '/Maximum resident set size/ { printf "%d MiB", $NF / 1024 }' "$work/time.txt"
}

echo "varnhold-cli: $cli; $(nproc) cores (nproc)"
for kind in blocks strings; do
    mkdir -p "$work/$kind"
    if [ "$kind" = blocks ]; then
        model "$work/$kind/m.nif" 50000000 1
    else
        model "$work/$kind/m.nif" 1 75000000
    fi
    size="$(stat -c %s "$work/$kind/m.nif")"
    list="$(peak "$cli" list --json "$work/$kind/m.nif")"
    replace="$(peak "$cli" replace "$work/$kind/m.nif" "$work/$kind/out.nif" \
        '0=textures\longer\a.dds' '1=textures\longer\a.dds')"
    rm -f "$work/$kind/out.nif"
    batch="$(peak "$cli" batch "$work/$kind" "$work/$kind-out" -j 6 \
        --anywhere 'textures\' 'textures\longer\')"
    check="$(peak "$cli" check "$work/$kind")"
    echo "$kind: model $((size / 1048576)) MiB; list $list, replace $replace, batch -j 6 $batch, check $check"
    rm -rf "$work/$kind" "$work/$kind-out"
done
