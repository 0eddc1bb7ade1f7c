#!/usr/bin/env bash
# The launcher's start loads no library that only a click needs: GIO (with
# the GObject, libmount, libblkid and libselinux it brings) and
# libstartup-notification are the desktop plugin's, which the launcher loads
# from its own folder when a request first needs the desktop or launch
# feedback.
# Usage: start-libraries.sh LAUNCHER PLUGIN
set -uo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/../lib.sh"

for tool in readelf ldd; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
launcher=$1
plugin=$2
late='lib(gio-2\.0|gobject-2\.0|gmodule-2\.0|mount|blkid|selinux|startup-notification-1)\.so'
needed() { readelf -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
launcher_needs=$(needed "$launcher")
plugin_needs=$(needed "$plugin")
echo "the launcher needs:" $launcher_needs
echo "the plugin needs:" $plugin_needs

check "the launcher needs none of them" bash -c '! grep -E "$1" <<<"$2"' _ "$late" "$launcher_needs"
check "nor do the libraries it loads at start" bash -c '! ldd "$1" | grep -E "$2"' _ "$launcher" "$late"
check "the plugin is beside the launcher" \
    test "$(dirname "$(realpath "$launcher")")" = "$(dirname "$(realpath "$plugin")")"
check "and needs GIO and libstartup-notification" \
    bash -c 'grep -qx libgio-2.0.so.0 <<<"$1" && grep -qx libstartup-notification-1.so.0 <<<"$1"' _ "$plugin_needs"

summary
