#!/bin/sh
# The message catalogs of the window texts.
#
#   catalogs.sh update        extracts the texts from the sources into brennix.pot and merges
#                             every catalog with it (new texts come in untranslated, changed
#                             ones fuzzy: both fail the check until a translator has seen them)
#   catalogs.sh check DIR     fails when the template is out of date, or a catalog lacks a
#                             translation of a text or holds a fuzzy one; works in DIR only
#
# A text is found by its marker: Tr("..."), ShownText("...") or BRX_TEXT("...").
set -eu
# The texts are UTF-8; the tools read and report them in that encoding whatever the caller uses.
export LC_ALL=C.UTF-8

po_dir=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$po_dir/../.." && pwd)
languages="en ja"

# filtered LOG COMMAND...: runs COMMAND and passes on its messages, less the expected ones:
# the terms of use keep the line breaks they are shown with ("\r\n"), and the template needs
# no address for reports.
filtered() {
    log=$1
    shift
    "$@" 2>"$log" || { cat "$log" >&2; return 1; }
    grep -v -e "should not contain the '\\\\r' escape" -e "msgid-bugs-address" \
        -e "MSGID_BUGS_ADDRESS" -e "specify an --msgid" -e "Makevars" "$log" >&2 || true
    rm -f "$log"
}

# extract OUT: the template of the texts in the program's sources.
extract() {
    (cd "$top" && find app bridge data dialogs res update -name '*.cpp' -o -name '*.h') |
        LC_ALL=C sort >"$1.files"
    filtered "$1.log" xgettext --files-from="$1.files" --directory="$top" --output="$1" \
        --language=C++ --from-code=UTF-8 \
        --keyword --keyword=Tr --keyword=ShownText:1 --keyword=BRX_TEXT \
        --add-comments=TRANSLATORS: --add-location=file --sort-by-file \
        --package-name=brennix --msgid-bugs-address= --copyright-holder=
    rm -f "$1.files"
}

case "${1:-}" in
update)
    # The template is replaced only when its texts changed, not for its creation date alone.
    extract "$po_dir/.brennix.pot.new"
    if [ -f "$po_dir/brennix.pot" ] &&
        diff -q -I '^"POT-Creation-Date: ' "$po_dir/brennix.pot" "$po_dir/.brennix.pot.new" \
            >/dev/null; then
        rm -f "$po_dir/.brennix.pot.new"
    else
        mv "$po_dir/.brennix.pot.new" "$po_dir/brennix.pot"
    fi
    for lang in $languages; do
        filtered "$po_dir/.$lang.log" msgmerge --quiet --update --backup=none \
            --add-location=file --sort-by-file "$po_dir/$lang.po" "$po_dir/brennix.pot"
    done
    ;;
check)
    work=${2:?catalogs.sh check needs a folder to work in}
    mkdir -p "$work"
    extract "$work/brennix.pot"
    status=0
    # The same texts in the template as in the sources, both ways.
    if ! msgcmp --use-untranslated "$po_dir/brennix.pot" "$work/brennix.pot" ||
        ! msgcmp --use-untranslated "$work/brennix.pot" "$po_dir/brennix.pot"; then
        echo "brennix.pot is out of date: run res/po/catalogs.sh update" >&2
        status=1
    fi
    for lang in $languages; do
        # Every text of the sources translated, and no translation fuzzy.
        if ! msgcmp "$po_dir/$lang.po" "$work/brennix.pot"; then
            echo "$lang.po lacks translations (missing, empty or fuzzy)" >&2
            status=1
        fi
        fuzzy=$(msgattrib --only-fuzzy --no-obsolete "$po_dir/$lang.po")
        if [ -n "$fuzzy" ]; then
            printf '%s.po holds fuzzy translations:\n%s\n' "$lang" "$fuzzy" >&2
            status=1
        fi
        filtered "$work/$lang.log" msgfmt --check --output-file=/dev/null "$po_dir/$lang.po" ||
            status=1
    done
    exit $status
    ;;
*)
    echo "usage: catalogs.sh update | check DIR" >&2
    exit 2
    ;;
esac
