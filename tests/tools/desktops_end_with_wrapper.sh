#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/with-desktop and tools/with-wayland, killed outright as ctest does at a test's
# time-out (no trap of theirs runs): nothing they started may be left, neither the X
# server, the window manager, the compositor nor the private session bus.
#   desktops_end_with_wrapper.sh TOOLS_DIR
set -uo pipefail

tools="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

# The processes of this user whose environment carries the marker: whatever the wrapper
# started inherits it, even what a daemon forked off on its own.
marked() {
    local e p
    for e in /proc/[0-9]*/environ; do
        [ -O "$e" ] || continue
        if tr '\0' '\n' <"$e" 2>/dev/null | grep -qxF "WENLO_END_MARK=$1"; then
            p=${e#/proc/}
            p=${p%/environ}
            echo "$p $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)"
        fi
    done 2>/dev/null
}

check() { # name, wrapper command...
    local name=$1 mark="$1-$$" wrapper left
    shift
    WENLO_END_MARK=$mark "$@" sh -c 'touch "$0"; exec sleep 300' "$tmp/$name.ran" \
        >"$tmp/$name.log" 2>&1 &
    wrapper=$!
    for _ in $(seq 1200); do
        [ -e "$tmp/$name.ran" ] && break
        kill -0 "$wrapper" 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -e "$tmp/$name.ran" ]; then
        echo "FAIL $name: the command did not start"
        cat "$tmp/$name.log"
        failed=1
        kill -KILL "$wrapper" 2>/dev/null
    else
        kill -KILL "$wrapper"
    fi
    wait "$wrapper" 2>/dev/null
    for _ in $(seq 100); do
        left=$(marked "$mark")
        [ -z "$left" ] && break
        sleep 0.05
    done
    if [ -n "$left" ]; then
        echo "FAIL $name: left running after the wrapper was killed:"
        echo "$left" | sed 's/^/    /'
        failed=1
        echo "$left" | while read -r pid _; do kill -KILL "$pid" 2>/dev/null; done
    else
        echo "PASS $name"
    fi
}

# xfwm4 brings the session bus (and what the bus starts for it), the compositor xcompmgr.
check xfwm4 env WENLO_WM=xfwm4 "$tools/with-desktop"
check openbox-xcompmgr env WENLO_COMPOSITOR=1 "$tools/with-desktop"
check weston "$tools/with-wayland" weston
exit "$failed"
