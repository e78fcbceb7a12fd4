#!/usr/bin/env bash
# A maker's catalog is one build option: the project configured with BRENNIX_CATALOG set to
# another series builds that series' movie, and a faulty catalog fails the build with the
# check's message. Works in a private temporary folder.
#   maker_build.sh SOURCE_DIR CATALOG.json
set -euo pipefail
src=$1
catalog=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/maker-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

configure() {
    cmake -S "$src" -B "$work/build" -DBRENNIX_GUI=OFF -DBRENNIX_TESTS=OFF \
        -DBRENNIX_CATALOG="$1" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
}

configure "$catalog"
cmake --build "$work/build" --target brennix_movie >"$work/good.log" 2>&1 || { cat "$work/good.log"; fail "the good catalog did not build"; }
movie="$work/build/bin/Brennix.html"
grep -q '<title>KELVA-G Gripper Selection</title>' "$movie" || fail "page title not taken from the catalog"
grep -q '"id": "KELVA-G"' "$movie" || fail "the catalog is not the one built in"

# The same series with a text that names a placeholder nothing fills.
sed 's/This bore opens up to {max}\./This bore opens up to {maxStroke}./' "$catalog" >"$work/faulty.json"
configure "$work/faulty.json"
if cmake --build "$work/build" --target brennix_movie >"$work/faulty.log" 2>&1; then
    cat "$work/faulty.log"
    fail "a faulty catalog built"
fi
grep -q 'rule stroke-bore reason (en): unknown placeholder {maxStroke}' "$work/faulty.log" ||
    { cat "$work/faulty.log"; fail "the build did not say what is wrong"; }
if [ -e "$movie" ] && grep -q '{maxStroke}' "$movie"; then fail "a movie was made from the faulty catalog"; fi
echo "maker build: good catalog built, faulty catalog refused"
