#!/bin/bash
# Compares nsrtool with the same work done by standard tools, runs of the two alternating:
#   encode:  openssl enc -rc4 (encipher), md5sum (digest), sync of the file (on disk, as
#            nsrtool does)
#   decode:  md5sum (digest check), openssl enc -d -rc4 (decipher); no sync, nsrtool does none
# and measures the peak memory (RSS) of nsrtool decode/encode, which streams in small pieces.
#
# Usage: tests/bench/compare.sh [NSRTOOL] [SIZE_MIB] [RUNS]
#   NSRTOOL   path of nsrtool (default: build-data/bin/nsrtool)
#   SIZE_MIB  size of the text in MiB (default 256)
#   RUNS      timed runs per command; the median counts (default 5)
# Files go to a fresh folder under $TMPDIR (or /tmp), removed at the end.
set -euo pipefail
. "$(dirname "$0")/../../scripts/on-exit.sh"

NSRTOOL=${1:-build-data/bin/nsrtool}
MIB=${2:-256}
RUNS=${3:-5}
GOAL=1.00
MEM_GOAL_KIB=16384

[ -x "$NSRTOOL" ] || { echo "compare.sh: $NSRTOOL: not an executable" >&2; exit 2; }
for tool in openssl md5sum /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing" >&2; exit 2; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/nsr-compare.XXXXXX")
brennix_on_exit 'rm -rf "$WORK"'
KEY=$(printf 'HarborLinenTusk' | sha1sum | cut -c1-32)
RC4=(openssl enc -rc4 -K "$KEY" -nosalt -provider legacy -provider default)

echo "text: $MIB MiB in $WORK, $RUNS runs each, median counts"
head -c $((MIB * 1048576)) /dev/urandom >"$WORK/plain"
"$NSRTOOL" encode "$WORK/plain" "$WORK/data.nsr"
tail -c +25 "$WORK/data.nsr" >"$WORK/cipher"
# Both sides must do the same work on the same bytes.
"${RC4[@]}" -in "$WORK/plain" | cmp -s - "$WORK/cipher" ||
    { echo "compare.sh: nsrtool and openssl disagree on the ciphertext" >&2; exit 1; }
sync

now() { date +%s%N; }

# ms CLEANUP COMMAND: one run of COMMAND after CLEANUP, with nothing left to write back.
ms() {
    eval "$1"
    sync
    local t0 t1
    t0=$(now)
    "$2"
    t1=$(now)
    echo $(((t1 - t0) / 1000000))
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# pair_ms CLEANUP A B: runs A and B RUNS times each, alternating, the first of each round
# alternating too; prints the two medians.
pair_ms() {
    local a=() b=()
    for ((i = 0; i < RUNS; i++)); do
        if ((i % 2 == 0)); then
            a+=("$(ms "$1" "$2")")
            b+=("$(ms "$1" "$3")")
        else
            b+=("$(ms "$1" "$3")")
            a+=("$(ms "$1" "$2")")
        fi
    done
    echo "$(median "${a[@]}") $(median "${b[@]}")"
}

nsr_encode() { "$NSRTOOL" encode "$WORK/plain" "$WORK/out.nsr"; }
std_encode() {
    "${RC4[@]}" -in "$WORK/plain" -out "$WORK/out.bin"
    md5sum "$WORK/out.bin" >/dev/null
    sync "$WORK/out.bin" "$WORK"
}
nsr_decode() { "$NSRTOOL" decode "$WORK/data.nsr" "$WORK/out.txt"; }
std_decode() {
    md5sum "$WORK/cipher" >/dev/null
    "${RC4[@]}" -d -in "$WORK/cipher" -out "$WORK/out.txt"
}

CLEAN='rm -f "$WORK/out.nsr" "$WORK/out.bin" "$WORK/out.txt"'
read -r enc_nsr enc_std <<<"$(pair_ms "$CLEAN" nsr_encode std_encode)"
read -r dec_nsr dec_std <<<"$(pair_ms "$CLEAN" nsr_decode std_decode)"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g) ? "ok" : "ABOVE GOAL" }'; }

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
eval "$CLEAN"
mem_dec=$(peak_kib "$NSRTOOL" decode "$WORK/data.nsr" "$WORK/out.txt")
eval "$CLEAN"
mem_enc=$(peak_kib "$NSRTOOL" encode "$WORK/plain" "$WORK/out.nsr")
file_kib=$((($(stat -c %s "$WORK/data.nsr") + 1023) / 1024))

r=$(ratio "$enc_nsr" "$enc_std")
printf 'encode: nsrtool %6d ms   openssl+md5sum+sync %6d ms   ratio %s (goal <= %s) %s\n' \
    "$enc_nsr" "$enc_std" "$r" "$GOAL" "$(verdict "$r" "$GOAL")"
r=$(ratio "$dec_nsr" "$dec_std")
printf 'decode: nsrtool %6d ms   md5sum+openssl      %6d ms   ratio %s (goal <= %s) %s\n' \
    "$dec_nsr" "$dec_std" "$r" "$GOAL" "$(verdict "$r" "$GOAL")"
mem_verdict() { [ "$1" -lt "$MEM_GOAL_KIB" ] && echo ok || echo "ABOVE GOAL"; }
printf 'peak memory: decode %d KiB, encode %d KiB for a %d KiB file (goal < %d KiB) %s %s\n' \
    "$mem_dec" "$mem_enc" "$file_kib" "$MEM_GOAL_KIB" "$(mem_verdict "$mem_dec")" \
    "$(mem_verdict "$mem_enc")"
