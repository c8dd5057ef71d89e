#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# libyuvrgb as its users get it. The shared library exports the functions of
# yuvrgb.h and nothing else. Installed with cmake --install into a fresh
# prefix, then moved elsewhere (the pkg-config file and the CMake package are
# relocatable), and unpacked from the three Debian packages into a scratch
# root, it builds the example (examples/convert_frame.c) once through
# `pkg-config --cflags --libs yuvrgb` and once through find_package, each
# linked with the shared and with the static library; every build runs and
# writes the bytes the program of the same install writes for its planes.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "43-library: $*"
  exit 1
}

sources=$PWD
build=$PWD/build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --preset default
cmake --build --preset default
libdir=$(sed -n "s/^CMAKE_INSTALL_LIBDIR:PATH=//p" "$build/CMakeCache.txt")
[ -n "$libdir" ] || fail "the build names no CMAKE_INSTALL_LIBDIR"

# The exports: the SONAME with the ABI version, and exactly the functions the
# header declares (each declaration begins a line with its return type),
# besides the symbol version node.
so=$build/src/libyuvrgb.so.1
soname=$(readelf -d "$so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = libyuvrgb.so.1 ] || fail "the SONAME is '$soname', not libyuvrgb.so.1"
grep -E '^[a-z].*\byuvrgb_[a-z_]+\(' include/yuvrgb.h | grep -oE '\byuvrgb_[a-z_]+\(' | tr -d '(' | sort -u >"$work/declared"
nm -D --defined-only "$so" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort -u >"$work/exported"
[ -s "$work/declared" ] || fail "no function declarations found in include/yuvrgb.h"
diff "$work/declared" "$work/exported" >"$work/exports.diff" ||
  fail "libyuvrgb.so exports other symbols than yuvrgb.h declares (< declared only, > exported only):
$(cat "$work/exports.diff")"
echo "43-library: libyuvrgb.so.1 exports $(tr '\n' ' ' <"$work/exported")and nothing else"

# One build of the example: runs it, then the install's own program on the
# planes it wrote, and compares the two frames.
check_example() {
  local name=$1 program=$2 yuvrgb=$3
  mkdir -p "$work/run"
  "$program" "$work/run/$name.rgb" "$work/run/$name" >"$work/run/$name.out" || fail "$name: the example failed"
  "$yuvrgb" -i "$work/run/$name" -o "$work/run/$name.expected" -w 99 -h 61 -noflip >/dev/null ||
    fail "$name: $yuvrgb failed on the example's planes"
  cmp "$work/run/$name.rgb" "$work/run/$name.expected" || fail "$name: the example's frame is not the program's"
  echo "43-library: $name: $(cat "$work/run/$name.out"), the program's bytes"
}

# Whether a program links libyuvrgb dynamically ("shared") or not ("static").
linkage() {
  if grep -q 'NEEDED.*libyuvrgb\.so\.1' <<<"$(readelf -d "$1")"; then echo shared; else echo static; fi
}

# The example built every way against the install whose prefix is $2.
build_every_way() {
  local label=$1 prefix=$2
  local lib=$prefix/$libdir
  export LD_LIBRARY_PATH=$lib
  export PKG_CONFIG_LIBDIR=$lib/pkgconfig  # this install's .pc file, no other
  [ "$(pkg-config --modversion yuvrgb)" = "$(sed -n 's/^project(yuvrgb VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
    fail "$label: pkg-config names version $(pkg-config --modversion yuvrgb)"

  local flags=(-std=c99 -Wall -Wextra -pedantic -Werror)
  # shellcheck disable=SC2046
  cc "${flags[@]}" examples/convert_frame.c $(pkg-config --cflags --libs yuvrgb) -o "$work/$label-pkg-config-shared"
  # A static link of everything: pkg-config --static adds the C++ runtime.
  # shellcheck disable=SC2046
  cc -static "${flags[@]}" examples/convert_frame.c $(pkg-config --static --cflags --libs yuvrgb) \
    -o "$work/$label-pkg-config-static"

  cmake -S examples -B "$work/$label-cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="${flags[*]}" >/dev/null
  cmake --build "$work/$label-cmake" >/dev/null
  cp "$work/$label-cmake/convert_frame" "$work/$label-cmake-shared"
  cp "$work/$label-cmake/convert_frame_static" "$work/$label-cmake-static"

  for way in pkg-config-shared pkg-config-static cmake-shared cmake-static; do
    [ "$(linkage "$work/$label-$way")" = "${way##*-}" ] || fail "$label-$way links libyuvrgb $(linkage "$work/$label-$way")"
    check_example "$label-$way" "$work/$label-$way" "$prefix/bin/yuvrgb"
  done
  unset LD_LIBRARY_PATH PKG_CONFIG_LIBDIR
}

# A fresh prefix, moved after the install.
cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/prefix"
build_every_way prefix "$work/prefix"

# The Debian packages, unpacked into a scratch root.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/packages" >/dev/null
for package in yuvrgb libyuvrgb1 libyuvrgb-dev; do
  dpkg-deb -x "$work/packages/${package}_"*.deb "$work/root"
done
build_every_way deb "$work/root/usr"
echo "43-library: the example builds and converts as the program does, from a moved install and from the packages"
