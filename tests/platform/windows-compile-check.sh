#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compiles every plug-in source (and the framework they link) for Windows with a mingw-w64
# compiler, against the real <windows.h> through the Windows flavour of platform/win.h.
# Nothing links: Debian has no Qt for Windows, so the Linux Qt headers stand in (as system
# headers) and only the syntax is checked. Any warning fails, in particular a pointer lost
# in an integer, a cast between function types or a calling convention that does not match.
#
# windows-compile-check.sh COMPILER SOURCE_DIR BUILD_DIR QT_INCLUDE_DIRS(colon-separated)
set -euo pipefail
compiler=$1
src=$2
build=$3
IFS=: read -r -a qt_dirs <<<"$4"

command -v "$compiler" >/dev/null || { echo "$compiler is missing: run tools/install-deps" >&2; exit 1; }

flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wint-to-pointer-cast -Wcast-function-type
    -Wattributes -Werror)
includes=(-I"$src/framework/include" -I"$src/host/core/include" -I"$src/host/widgets/include"
    -I"$src/platform/include" -I"$build/generated")
for d in "${qt_dirs[@]}"; do
    includes+=(-isystem "$d")
done
# Above, the generated configuration header; here the forms' generated headers (uic output
# is plain Qt code).
for d in "$build"/plugins/*/*_autogen/include; do
    [ -d "$d" ] && includes+=(-I"$d")
done

sources=("$src/framework/framework.cpp")
for f in "$src"/plugins/*/*.cpp; do
    sources+=("$f")
done

failed=0
for f in "${sources[@]}"; do
    if ! "$compiler" "${flags[@]}" "${includes[@]}" -I"$(dirname "$f")" "$f"; then
        echo "FAILED: $f" >&2
        failed=1
    fi
done
if [ "$failed" = 0 ]; then
    echo "$compiler: ${#sources[@]} sources compile for Windows"
fi
exit "$failed"
