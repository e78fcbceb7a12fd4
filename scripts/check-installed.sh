#!/usr/bin/env bash
# Builds the Debian package (with the hardening flags of dpkg-buildflags), runs lintian on it,
# installs it on this machine, checks what it put in place (metainfo, desktop entry, MIME type,
# manual pages, --help and --version), starts the installed program under a virtual display
# until it reports that it is ready, and removes the package again. Meant for CI and throw-away machines: it needs root (or sudo) and refuses
# to touch a brennix package that was installed before it ran.
#
#   scripts/check-installed.sh [build-folder]      (default: build, or $BUILD_DIR)
#
# Environment: BRENNIX_READY_TIMEOUT  seconds to wait for the program (default 120)
#              KEEP_PACKAGE=1         leave the package installed afterwards
#              BRENNIX_PACKAGE_CONTACT, or DEBFULLNAME and DEBEMAIL: the maintainer the package
#                                     names (default: package-check at this machine)
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${BUILD_DIR:-$root/build}}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
ready_timeout=${BRENNIX_READY_TIMEOUT:-120}
app_dir=/usr/lib/brennix
data_dir=/usr/share/brennix
conf_dir=/etc/brennix

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

failures=0
pass() { printf 'ok    %s\n' "$*"; }
fail() { printf 'FAIL  %s\n' "$*"; failures=$((failures + 1)); }
check() { # check "what" command...
    local what=$1
    shift
    if "$@" >/dev/null 2>&1; then pass "$what"; else fail "$what"; fi
}
die() { printf 'error: %s\n' "$*" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brennix-check.XXXXXX")
installed_here=0
app_pid=""
stop_app() {
    kill -- "-$app_pid" 2>/dev/null || kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=""
}
cleanup() {
    [ -n "$app_pid" ] && stop_app
    if [ "$installed_here" = 1 ] && [ "${KEEP_PACKAGE:-0}" != 1 ]; then
        $SUDO apt-get purge -y -qq brennix >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
. "$root/scripts/on-exit.sh"
. "$root/scripts/xvfb.sh"
. "$root/scripts/ready.sh"
brennix_on_exit cleanup

if dpkg-query -W -f='${Status}' brennix 2>/dev/null | grep -q "install ok installed"; then
    die "a brennix package is installed already; remove it first (apt-get remove brennix)"
fi

# --- Build the package -------------------------------------------------------------------------
echo "== building the package in $build"
# As a Debian package build compiles: fortify, stack protector, relro, bindnow, PIE.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
if [ -n "${BRENNIX_PACKAGE_CONTACT:-}" ]; then
    contact=$BRENNIX_PACKAGE_CONTACT
elif [ -n "${DEBEMAIL:-}" ]; then
    contact="${DEBFULLNAME:-$(id -un)} <$DEBEMAIL>"
else
    # A throw-away package of this machine's, named after the check at this host in the
    # special-use domain of local networks (RFC 8375), which lintian takes as a mail host.
    contact="brennix package check <package-check@$(hostname -s).home.arpa>"
fi
cmake -S "$root" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DBRENNIX_INSTALL_DIR=lib/brennix \
    "-DBRENNIX_PACKAGE_CONTACT=$contact" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENNIX_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=$cflags" "-DCMAKE_C_FLAGS=$cflags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; die "configuring failed"; }
cmake --build "$build" -j2 >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; die "building failed"; }
rm -f "$build"/brennix_*.deb
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; die "cpack failed"; }
deb=$(ls "$build"/brennix_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || die "no package was made"
echo "== $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Architecture Maintainer Depends Recommends
check "the description has no stray ';'" bash -c "! dpkg-deb -f '$deb' Description | grep -q ';'"
version=$(dpkg-deb -f "$deb" Version)
check "the version has a Debian revision ($version)" bash -c "[[ '$version' == *-[0-9]* ]]"
check "the maintainer is the one given" test "$(dpkg-deb -f "$deb" Maintainer)" = "$contact"
check "a CJK font is recommended" bash -c \
    "dpkg-deb -f '$deb' Recommends | grep -qF 'fonts-noto-cjk | fonts-ipafont-gothic'"
check "n_info.xml is a conffile" bash -c \
    "dpkg-deb --ctrl-tarfile '$deb' | tar -xOf - ./conffiles | grep -qx '$conf_dir/n_info.xml'"

echo "== lintian"
# Errors and warnings fail; the remaining info tags are listed in README.md with their reasons.
if lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1; then
    pass "lintian: no error, no warning"
else
    fail "lintian: no error, no warning"
fi
cat "$work/lintian.log"
dpkg-deb -x "$deb" "$work/unpacked"
dpkg-deb -e "$deb" "$work/control"
# Hosts kept for examples and documentation (RFC 2606, RFC 6761): a package that names one would
# send its users' programs looking for it. Every address in every file counts (the movie's too),
# and the maintainer's mail address in the control file and the changelog.
example_hosts='([a-z0-9-]+\.)*example(\.(com|net|org))?|[a-z0-9.-]+\.(test|invalid|localhost)'
find "$work/unpacked" "$work/control" -type f | sort | while read -r f; do
    case "$f" in
    */control | */changelog.Debian.gz) pattern="(https?://|@)($example_hosts)\b" ;;
    *) pattern="https?://($example_hosts)\b" ;;
    esac
    case "$f" in *.gz) zcat "$f" ;; *) cat "$f" ;; esac |
        grep -aEio "$pattern" | sed "s|^|${f#"$work"/}: |"
done >"$work/example-hosts.log"
if [ -s "$work/example-hosts.log" ]; then
    fail "the package names no example host"
    cat "$work/example-hosts.log"
else
    pass "the package names no example host"
fi
for f in brennix nsrtool; do
    exe="$work/unpacked$app_dir/$f"
    check "$f: full RELRO (relro + bindnow)" bash -c \
        "readelf -lW '$exe' | grep -q GNU_RELRO && readelf -dW '$exe' | grep -qE 'BIND_NOW|FLAGS_1.*NOW'"
    check "$f: position independent" bash -c "readelf -hW '$exe' | grep -q 'DYN ('"
    check "$f: fortified calls" bash -c "readelf -sW --dyn-syms '$exe' | grep -q '__[a-z_]*_chk@'"
done

# --- Install it ------------------------------------------------------------------------------
echo "== installing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y -qq "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; die "apt-get install failed"; }
installed_here=1

echo "== files"
for f in brennix nsrtool; do
    check "$app_dir/$f is an executable" test -x "$app_dir/$f"
    if [ -x "$app_dir/$f" ]; then
        if ldd "$app_dir/$f" | grep -q "not found"; then
            fail "$app_dir/$f finds all its libraries"
            ldd "$app_dir/$f" | grep "not found"
        else
            pass "$app_dir/$f finds all its libraries"
        fi
    fi
done
check "the movie is in $data_dir" test -s "$data_dir/Brennix.html"
check "n_info.xml is in $conf_dir" test -s "$conf_dir/n_info.xml"
check "nothing else lies beside the programs" \
    test "$(ls "$app_dir" | tr '\n' ' ')" = "brennix nsrtool "
check "n_info.xml is well-formed" xmllint --noout "$conf_dir/n_info.xml"
check "n_info.xml names no update server unless the build was given one" \
    test -z "$(xmllint --xpath 'string(//URL_VERSION_CHECK)' "$conf_dir/n_info.xml")"
for lang in en ja; do
    check "the $lang message catalog is there" test -s /usr/share/locale/$lang/LC_MESSAGES/brennix.mo
done
check "/usr/bin/nsrtool leads to $app_dir/nsrtool" \
    test "$(readlink -f /usr/bin/nsrtool)" = "$(readlink -f "$app_dir/nsrtool")"
check "copyright file (machine-readable)" \
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    /usr/share/doc/brennix/copyright
check "Debian changelog" bash -c \
    "zcat /usr/share/doc/brennix/changelog.Debian.gz | head -1 | grep -qF 'brennix ($version)'"
check "bash completion of nsrtool" test -s /usr/share/bash-completion/completions/nsrtool
check "nsrtool completes its commands" bash -c \
    ". /usr/share/bash-completion/completions/nsrtool; COMP_WORDS=(nsrtool ve); COMP_CWORD=1; _nsrtool; [ \"\${COMPREPLY[*]}\" = verify ]"

echo "== command line (no display)"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY brennix --help 2>&1)
check "brennix --help prints its usage and exits 0" bash -c "[[ \"\$1\" == 'Usage: brennix'* ]]" _ "$out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY brennix --version 2>&1)
check "brennix --version prints the version" test "$out" = "brennix ${version%-*}"
env -u DISPLAY -u WAYLAND_DISPLAY brennix --no-such-option >"$work/bad-option.log" 2>&1
rc=$?
check "an unknown option is an error (exit 2)" test $rc = 2
check "and says which option" grep -q "unknown option '--no-such-option'" "$work/bad-option.log"
out=$(nsrtool --version 2>&1)
check "nsrtool --version prints the version" test "$out" = "nsrtool ${version%-*}"

echo "== manual pages"
for page in brennix nsrtool; do
    man_file=/usr/share/man/man1/$page.1.gz
    check "$page(1) is installed compressed" bash -c "gzip -t '$man_file'"
    if MANWIDTH=80 MANPAGER=cat man -l "$man_file" >"$work/man-$page.txt" 2>"$work/man-$page.err" &&
        grep -q "^NAME" "$work/man-$page.txt" && [ ! -s "$work/man-$page.err" ]; then
        pass "man -l $page(1) renders without complaint"
    else
        fail "man -l $page(1) renders without complaint"
        cat "$work/man-$page.err"
    fi
    check "$page(1) names the error log as it is called" grep -qF '$TMPDIR/_ERRORdd.log' "$work/man-$page.txt"
done
for section in LANGUAGE EXAMPLES '~/.cache/brennix' '~/.local/share/brennix' '~/.local/state/brennix'; do
    check "brennix(1) tells of $section" grep -qF "$section" "$work/man-brennix.txt"
done

echo "== AppStream"
metainfo=/usr/share/metainfo/jp.tarvos_n.brennix.metainfo.xml
if appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1; then
    pass "appstreamcli validate"
else
    fail "appstreamcli validate"
fi
cat "$work/appstream.log"
check "scalable icon" bash -c "xmllint --noout /usr/share/icons/hicolor/scalable/apps/brennix.svg"
check "/usr/bin/brennix is a link" test -L /usr/bin/brennix
check "/usr/bin/brennix leads to $app_dir/brennix" \
    test "$(readlink -f /usr/bin/brennix)" = "$(readlink -f "$app_dir/brennix")"
check "brennix is the command on the PATH" test "$(command -v brennix)" = /usr/bin/brennix

desktop=/usr/share/applications/brennix.desktop
check "desktop entry is there" test -f "$desktop"
if desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1; then
    pass "desktop entry is valid"
else
    fail "desktop entry is valid"
    cat "$work/desktop.log"
fi
check "desktop entry runs 'brennix %f'" grep -qx 'Exec=brennix %f' "$desktop"
check "desktop entry handles application/x-tarvos-nsr" \
    grep -qx 'MimeType=application/x-tarvos-nsr;' "$desktop"
for key in Keywords 'Name\[ja\]' 'Comment\[ja\]'; do
    check "desktop entry has $key" grep -q "^$key=" "$desktop"
done

for size in 16 32 48 128 256; do
    icon=/usr/share/icons/hicolor/${size}x${size}/apps/brennix.png
    check "icon ${size}x${size}" bash -c "file '$icon' | grep -q 'PNG image data, $size x $size'"
done

echo "== MIME type"
mime_xml=/usr/share/mime/packages/brennix.xml
check "MIME description is well-formed" xmllint --noout "$mime_xml"
# The MIME database's own compiler validates the description; it must have nothing to say.
mkdir -p "$work/mime/packages"
cp "$mime_xml" "$work/mime/packages/"
if update-mime-database -V "$work/mime" >"$work/mime.log" 2>&1 &&
    ! grep -qiE "warning|error|unknown|invalid" "$work/mime.log" &&
    grep -q '^50:application/x-tarvos-nsr:\*\.nsr$' "$work/mime/globs2"; then
    pass "MIME description is valid"
else
    fail "MIME description is valid"
    cat "$work/mime.log"
fi
check "the system's MIME database knows *.nsr" \
    grep -q ':application/x-tarvos-nsr:\*\.nsr$' /usr/share/mime/globs2
printf 'sample' >"$work/sample.nsr"
# A data file without its extension is known by its first bytes: 16, the digest's length.
printf '\x10\x00\x00\x00\xd4\x1d\x8c\xd9\x8f\x00\xb2\x04\xe9\x80\x09\x98\xec\xf8\x42\x7e\x00\x00\x00\x00' \
    >"$work/selection-data"
check "the MIME type has a Japanese comment" grep -q '<comment xml:lang="ja">' "$mime_xml"
if command -v gio >/dev/null; then
    check "a .nsr file is application/x-tarvos-nsr" bash -c \
        "gio info -a standard::content-type '$work/sample.nsr' 2>/dev/null | grep -q 'application/x-tarvos-nsr'"
    check "a data file without extension is application/x-tarvos-nsr" bash -c \
        "gio info -a standard::content-type '$work/selection-data' 2>/dev/null | grep -q 'application/x-tarvos-nsr'"
fi
check "the desktop entry is registered as its handler" \
    grep -q '^application/x-tarvos-nsr=.*brennix.desktop' /usr/share/applications/mimeinfo.cache
if command -v xdg-mime >/dev/null; then
    check "brennix.desktop is the default application for it" \
        test "$(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION xdg-mime query default application/x-tarvos-nsr)" = brennix.desktop
fi

# --- Run the installed program ----------------------------------------------------------------
echo "== starting the installed program"
mkdir -p "$work/home" "$work/tmp"
if ! brennix_start_display >/dev/null; then
    fail "virtual display started"
else
    display=$DISPLAY
    ready="$work/ready"
    # A data file whose name starts with a dash, named after "--": opened once the movie has
    # loaded (a failure to open it would leave lines in the error log, checked below).
    # The text is a selection as the movie writes it (the movie refuses anything else).
    node -e '
        const [src] = process.argv.slice(1);
        const C = require(src + "/movie/src/js/catalog.js");
        const D = require(src + "/movie/src/js/datatext.js");
        const raw = require("fs").readFileSync(src + "/movie/catalog/tarvos-n.json", "utf8");
        process.stdout.write(D.serialize(C.prepare(JSON.parse(raw)),
            { choices: {}, reqs: {}, notes: "opened by the package check" }));' "$root" |
        (cd "$work" && nsrtool encode - ./-selection.nsr) || fail "nsrtool made a data file"
    # In a session of its own, so the program and the engine's helper processes end together.
    (cd "$work" && exec setsid env -i PATH=/usr/bin:/bin HOME="$work/home" TMPDIR="$work/tmp/" \
        DISPLAY="$display" LANG=C.UTF-8 NO_AT_BRIDGE=1 BRENNIX_READY_FILE="$ready" \
        brennix -- -selection.nsr) >"$work/app.log" 2>&1 &
    app_pid=$!
    started=$SECONDS
    status=0
    brennix_wait_ready "$ready" "$app_pid" "$ready_timeout" || status=$?
    if [ $status = 0 ]; then
        pass "the program started, enabled its commands and opened -selection.nsr (after $((SECONDS - started)) s)"
    elif [ $status = 1 ]; then
        fail "the program started and enabled its commands (it ended early)"
    else
        fail "the program started and enabled its commands (no ready file after $ready_timeout s)"
    fi
    # The movie and n_info.xml came from their installed folders (the check reads the latter
    # at start-up; a missing one is logged).
    if ls "$work/tmp"/_ERROR*.log >/dev/null 2>&1; then
        fail "the program reported no error"
        cat "$work/tmp"/_ERROR*.log
    else
        pass "the program reported no error"
    fi
    stop_app
    if [ $failures -gt 0 ] && [ -s "$work/app.log" ]; then
        echo "-- program output:"
        tail -30 "$work/app.log"
    fi
fi

# --- Remove it -----------------------------------------------------------------------------------
if [ "${KEEP_PACKAGE:-0}" != 1 ]; then
    echo "== removing"
    if $SUDO apt-get purge -y -qq brennix >"$work/remove.log" 2>&1; then
        installed_here=0
        pass "package removed"
        check "program folder is gone" test ! -e "$app_dir/brennix"
        check "movie folder is gone" test ! -e "$data_dir"
        check "configuration is gone after purge" test ! -e "$conf_dir"
        check "command is gone" test ! -e /usr/bin/brennix -a ! -L /usr/bin/brennix
        check "desktop entry is gone" test ! -e "$desktop"
    else
        fail "package removed"
        cat "$work/remove.log"
    fi
fi

echo
if [ $failures -eq 0 ]; then
    echo "all checks passed"
    exit 0
fi
echo "$failures check(s) failed"
exit 1
