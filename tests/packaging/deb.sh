#!/usr/bin/env bash
# The Debian package built from this build folder: its fields, its files and
# their validity, lintian's verdict, and the launcher it installs, under Xvfb,
# from a temporary root the package is unpacked into: started in its suite
# folder, then through the desktop entry and the script on the PATH with the
# unpacked suite folder mounted on /opt/quenvar in a private mount namespace.
# Usage: deb.sh BUILD-FOLDER
set -uo pipefail

build=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
. "$here/../lib.sh"
launcher_pid=

cleanup() {
    [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

id=org.quenvar.launcher
icon_sizes="16 32 48 64 128 256"
# The window carries the small ones, those a title bar or task bar draws.
window_icon_sizes="16 32 48 64"
source=$(realpath "$here/../..")

# A checker the test command installs: missing, it fails the test in CI and
# skips its checks elsewhere.
need() { # program, package
    command -v "$1" >/dev/null && return 0
    if [ "${CI:-}" = true ]; then
        check "$1 is installed (package $2)" false
    else
        echo "SKIP: $1 is not installed (package $2)"
    fi
    return 1
}

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack builds the package"
    exit 1
fi
deb=$work/out/quenvar_1.0_$(dpkg --print-architecture).deb
check "the package is named quenvar_1.0_<architecture>.deb" test -f "$deb"
[ -f "$deb" ] || exit 1

# The fields, and among the dependencies those dpkg-shlibdeps computed from
# the libraries the launcher links (versioned) and those named by hand.
dpkg-deb -I "$deb" >"$work/info"
field() { sed -n "s/^ $1: //p" "$work/info"; }
depends=$(field Depends)
echo "Depends: $depends"
check "package quenvar, version 1.0" bash -c "[ '$(field Package)' = quenvar ] && [ '$(field Version)' = 1.0 ]"
check "a maintainer with an address and a two-part description" \
    bash -c "grep -qE '^ Maintainer: .+ <.+@.+>\$' '$work/info' && grep -qE '^  [^ ]' '$work/info'"
check "recommends Wine, a viewer of compiled help and Qt's Wayland platform" test "$(field Recommends)" = "wine, kchmviewer | xchm, qt6-wayland"
# libstartup-notification0 only the desktop plugin needs.
for dependency in 'libqt6core6 (>=' 'libqt6gui6 (>=' 'libqt6widgets6 (>=' 'libjpeg62-turbo (>=' 'libc6 (>=' \
    'libglib2.0-0 (>=' 'libstartup-notification0 (>=' \
    fonts-wqy-microhei qt6-translations-l10n qt6-qpa-plugins shared-mime-info; do
    check "depends on $dependency" grep -qF "$dependency" <<<"$depends"
done

# Nothing outside the suite folder, the system's data folder and the script
# on the PATH.
dpkg-deb -c "$deb" >"$work/listing"
awk '{print $6}' "$work/listing" >"$work/contents"
check "files only in /opt/quenvar, /usr/share and /usr/bin/quenvar" \
    bash -c "! grep -vE '^\./(\$|opt/\$|opt/quenvar/|usr/\$|usr/share/|usr/bin/\$|usr/bin/quenvar\$)' '$work/contents'"

# The demonstration suite this build folder made is for trying the launcher
# out: none of its files, nor its stand-in program under any name, goes into
# the package (or, below, into an installation).
demo=$build/demo-suite
(cd "$demo" 2>/dev/null && find . -type f) | sort >"$work/demo-files"
check "the build's demonstration suite holds a stand-in for each tool, its help file and its sound" \
    bash -c "for f in $tools $help_file $sound_file; do grep -qxF \"./\$f\" '$work/demo-files' || { echo \"no \$f in $demo\"; exit 1; }; done"
sed 's|^\./|./opt/quenvar/|' "$work/demo-files" >"$work/demo-paths"
no_demo_files() { # listing of paths as ./...
    ! grep -xFf "$work/demo-paths" "$1" && ! grep -E '(/quenvar-standin|/demo-suite(/.*)?)$' "$1"
}
check "the package holds none of the demonstration suite's files" no_demo_files "$work/contents"

# lintian finds no error and no warning; the only tags overridden are those
# a suite folder under /opt implies and the desktop entry's env, which changes
# into it, and each override is used. (Its exit code counts shown overrides
# as failures, so its report is read instead.)
if need lintian lintian; then
    lintian --display-info --show-overrides "$deb" >"$work/lintian" 2>&1
    grep -v '^running with root privileges' "$work/lintian"
    check "lintian reports no error or warning" bash -c "! grep -qE '^[EW]: ' '$work/lintian'"
    overridden='^O: quenvar: (dir-or-file-in-opt |desktop-command-not-in-package env \[usr/share/applications/'$id'\.desktop\]$)'
    check "lintian's overridden tags are only those of a folder in /opt and of env in the desktop entry" \
        bash -c "grep -qE '^O: quenvar: dir-or-file-in-opt ' '$work/lintian' && grep -qE '^O: quenvar: desktop-command-not-in-package ' '$work/lintian' && ! grep -E '^O: ' '$work/lintian' | grep -vqE '$overridden'"
    check "no override is left unused" bash -c "! grep -qE 'unused-override|mismatched-override' '$work/lintian'"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
entry=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
check "the desktop entry is in /usr/share/applications" test -f "$entry"
check "the AppStream description is in /usr/share/metainfo" test -f "$metainfo"
check "desktop-file-validate finds nothing to report" \
    bash -c "out=\$(desktop-file-validate '$entry' 2>&1) && [ -z \"\$out\" ] || { echo \"\$out\"; false; }"
# With the network checks: every address the description names must answer
# (the launcher has no web site, so it names none; offline, any address fails).
check "appstreamcli validate finds nothing to report, not even pedantic" \
    bash -c "out=\$(appstreamcli validate --pedantic '$metainfo' 2>&1) && ! grep -qE '^ *[EWIP]: ' <<<\"\$out\" || { echo \"\$out\"; false; }"
check "appstreamcli validate-tree finds the launchable desktop entry" \
    bash -c "out=\$(appstreamcli validate-tree --pedantic '$root' 2>&1) && ! grep -qE '^ *[EWIP]: ' <<<\"\$out\" || { echo \"\$out\"; false; }"
# appstream-util's stricter modes demand a home page, which there is none of.
if need appstream-util appstream-util; then
    check "appstream-util validate finds the description complete" \
        bash -c "appstream-util validate-relax --nonet '$metainfo'"
fi

# The manual page and the AppStream description list every tool, and the
# manual page the help file, as the facts give them.
man_page=$root/usr/share/man/man1/quenvar.1.gz
lists_the_tools() {
    local n=0 program
    for program in $tools; do
        zcat "$man_page" | grep -qxF ".I $program" || { echo "the manual page lists no $program"; return 1; }
        grep -qxF "      <li xml:lang=\"zh_CN\">$(facts hint $n)</li>" "$metainfo" ||
            { echo "the AppStream description lists no $(facts hint $n)"; return 1; }
        n=$((n + 1))
    done
    zcat "$man_page" | grep -qxF ".I $help_file" || { echo "the manual page names no $help_file"; return 1; }
}
check "the manual page and the AppStream description list every tool" lists_the_tools

# The copyright file is the licence of LICENSE, the one the metainfo names,
# and the change log's latest entry is this version.
doc=$root/usr/share/doc/quenvar
licence_text() { sed -n '/^ Permission is hereby granted/,/^ SOFTWARE\.$/p' "$1" | sed 's/^ //; s/^\.$//'; }
check "the copyright file holds the licence text of LICENSE" \
    bash -c "diff <(sed -n '/^Permission is hereby granted/,\$p' '$source/LICENSE') <($(declare -f licence_text); licence_text '$doc/copyright')"
check "which the metainfo names as MIT, and LICENSE too" \
    bash -c "grep -qx '  <project_license>MIT</project_license>' '$metainfo' && [ \"\$(head -n1 '$source/LICENSE')\" = 'MIT License' ]"
check "the change log's latest entry is version 1.0" \
    bash -c "zcat '$doc/changelog.gz' | head -n1 | grep -qx 'quenvar (1.0) unstable; urgency=medium'"
check "the desktop plugin is beside the launcher, a file of mode 0644" \
    grep -qE '^-rw-r--r-- root/root .* \./opt/quenvar/quenvar-desktop\.so$' "$work/listing"
check "/usr/bin/quenvar is a file of mode 0755, not a link" \
    grep -qE '^-rwxr-xr-x root/root .* \./usr/bin/quenvar$' "$work/listing"
check "and a POSIX sh script that sh and dash read without error" \
    bash -c "[ \"\$(head -n1 '$root/usr/bin/quenvar')\" = '#!/bin/sh' ] && sh -n '$root/usr/bin/quenvar' && dash -n '$root/usr/bin/quenvar'"

key() { sed -n "s/^$1=//p" "$entry"; }
icon=$(key Icon)
exec_line=$(key Exec)
suite=$(key Path)
check "the icon is the package's id" test "$icon" = "$id"
# A PNG's size is in its header: "IHDR", then width and height, 4 bytes each.
png_header() { printf 'IHDR%08x%08x' "$1" "$1"; }
for size in $icon_sizes; do
    check "the icon is in the hicolor theme at ${size}x$size" \
        bash -c "[ \"\$(od -An -c -j12 -N4 '$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png' | tr -d ' \n')\$(od -An -tx1 -j16 -N8 '$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png' | tr -d ' \n')\" = '$(png_header "$size")' ]"
done
check "and scalable" grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg"
check "Exec changes into the suite folder named by Path and starts the launcher there through its view" \
    bash -c "[ '$suite' = /opt/quenvar ] && [ '$exec_line' = 'env -C $suite $suite/quenvar-view' ] && [ -x '$root$suite/quenvar' ] && [ -x '$root$suite/quenvar-view' ]"

# Another prefix keeps everything inside it, and the entry quotes the
# launcher's path when it holds a space.
plain="$work/plain prefix"
cmake --install "$build" --prefix "$plain" >"$work/install.log" 2>&1
check "cmake --install --prefix keeps the entry, the icons and the script inside the prefix" \
    bash -c "[ -x '$plain/quenvar' ] && [ -f '$plain/share/icons/hicolor/48x48/apps/$id.png' ] && [ -f '$plain/share/metainfo/$id.metainfo.xml' ] && [ -f '$plain/bin/quenvar' ] && [ ! -L '$plain/bin/quenvar' ] && [ -x '$plain/bin/quenvar' ]"
(cd "$plain" && find . -type f | sed 's|^\./|./opt/quenvar/|') >"$work/plain-contents"
check "nor does the installation" no_demo_files "$work/plain-contents"
check "and its entry names the folder and the launcher there, quoted" \
    bash -c "grep -qxF 'Exec=env -C \"$plain\" \"$plain/quenvar-view\"' '$plain/share/applications/$id.desktop' && grep -qxF 'Path=$plain' '$plain/share/applications/$id.desktop' && desktop-file-validate '$plain/share/applications/$id.desktop'"

# The installed launcher, started as a desktop starts it: in the folder Path
# names, with the course's tools beside it, and no library path of ours.
start_xvfb "$work"
unset LD_LIBRARY_PATH

fake_tools "$root$suite"
(cd "$root$suite" && exec "$root$suite/quenvar" >"$work/launcher.log" 2>&1) &
launcher_pid=$!

main_window=
find_main_window() {
    main_window=$(xdotool search --onlyvisible --name "^$main_caption\$" 2>/dev/null | head -n1)
    [ -n "$main_window" ]
}
if check "the installed launcher shows its main window" wait_for 10 find_main_window; then
    check "the window is the installed launcher's" test "$(xdotool getwindowpid "$main_window")" = "$launcher_pid"
    # The icon follows the first frame.
    icons_offered() {
        xprop -len 1000000 -id "$main_window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' >"$work/window-icons"
        test "$(tr -d '\n' <"$work/window-icons")" = "$(for size in $window_icon_sizes; do printf 'Icon (%s x %s)' "$size" "$size"; done)"
    }
    check "the window offers its icon at $window_icon_sizes px" wait_for 10 icons_offered
    /usr/bin/python3 "$here/../e2e/wm-close.py" "$main_window"
    exited() { ! kill -0 "$launcher_pid" 2>/dev/null; }
    if check "closing the window ends the launcher" wait_for 10 exited; then
        wait "$launcher_pid"
        code=$?
        launcher_pid=
        check "with exit code 0" test "$code" = 0
    fi
    check "no tool ran" bash -c "! ls '$root$suite' | grep -q '^started-'"
else
    cat "$work/launcher.log"
fi

# The package's ways in as installed, without installing it: in a private
# mount namespace, a tmpfs on /opt (whatever this machine holds there) and
# the unpacked suite folder bound onto /opt/quenvar in it. The script is run
# where it was unpacked: it names everything by absolute path, and binding
# it onto /usr/bin/quenvar would need that file to exist on this machine.
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the package's ways in as installed need root, for a private mount namespace"
elif need unshare util-linux; then
    unshare -m --propagation private sh -c 'mount -t tmpfs -o mode=0755 quenvar-test /opt && exec "$0"' \
        "$root/usr/bin/quenvar" </dev/null >"$work/no-suite.out" 2>"$work/no-suite.err"
    code=$?
    check "without /opt/quenvar, the script ends with 1" test "$code" = 1
    check "and says so in one line that names the folder" \
        test "$(cat "$work/no-suite.out" "$work/no-suite.err")" = "quenvar: cannot change into the suite folder /opt/quenvar"
    check "the package's desktop entry and script start the launcher in /opt/quenvar" \
        unshare -m --propagation private bash -c '
            mount -t tmpfs -o mode=0755 quenvar-test /opt && mkdir /opt/quenvar &&
                mount --bind "$1/opt/quenvar" /opt/quenvar &&
                exec bash "$0" /opt/quenvar "$1/usr/share/applications/$2.desktop" "$1/usr/bin/quenvar"' \
        "$here/entry-points.sh" "$root" "$id"
fi
check "an installation into another prefix: its desktop entry and script start the launcher there" \
    bash "$here/entry-points.sh" "$plain" "$plain/share/applications/$id.desktop" "$plain/bin/quenvar"

summary
