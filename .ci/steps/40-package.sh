#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the three Debian packages (yuvrgb, libyuvrgb1, libyuvrgb-dev),
# installs them as a user would, runs the installed program and reads its
# manual page, builds a C program against the installed library through the
# system's pkg-config and runs it, then purges the packages and checks that
# nothing is left. The packages are made from the release build of the
# default preset, in build/.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "40-package: $*"
  exit 1
}

sources=$PWD
build=$PWD/build
packages=$build/packages
work=$(mktemp -d)
names=(yuvrgb libyuvrgb1 libyuvrgb-dev)
installed=false
cleanup() {
  if $installed; then dpkg_waiting -P "${names[@]}" >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# dpkg does not wait for a lock held by another package tool; wait up to 15 minutes.
dpkg_waiting() {
  local waited=0
  until dpkg "$@" 2>"$work/dpkg.err"; do
    if ! grep -q 'lock' "$work/dpkg.err" || [ "$waited" -ge 900 ]; then
      cat "$work/dpkg.err"
      return 1
    fi
    sleep 5
    waited=$((waited + 5))
  done
  cat "$work/dpkg.err"
}

rm -rf "$packages"
cmake --preset default
cmake --build --preset default
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$packages"
deb=$(ls "$packages"/yuvrgb_*.deb)
debs=()
for package in "${names[@]}"; do
  debs+=("$(ls "$packages/${package}_"*.deb)")
  if dpkg -s "$package" >/dev/null 2>&1; then fail "$package is installed before the test"; fi
done
dpkg_waiting -i "${debs[@]}"
installed=true
for package in "${names[@]}"; do dpkg -L "$package"; done
hash -r
[ "$(command -v yuvrgb)" = /usr/bin/yuvrgb ] || fail "yuvrgb on PATH is $(command -v yuvrgb || echo missing)"
cd "$work"

# No arguments: the missing-parameter message and the usage text, on standard
# output only, status 1, the same bytes as the program in the build tree.
status=0
yuvrgb >usage.out 2>usage.err || status=$?
[ "$status" -eq 1 ] || fail "yuvrgb without arguments ended with status $status, not 1"
[ ! -s usage.err ] || fail "yuvrgb wrote to standard error: $(cat usage.err)"
[ "$(head -n 1 usage.out)" = "Required parameter missing or illegal." ] || fail "unexpected first line: $(head -n 1 usage.out)"
grep -qx 'USAGE: yuvrgb switches' usage.out || fail "no usage text"
status=0
(exec -a yuvrgb "$build/src/yuvrgb" >usage.expected) || status=$?
[ "$status" -eq 1 ] || fail "the built yuvrgb ended with status $status"
cmp usage.out usage.expected || fail "installed and built yuvrgb print different usage texts"

# --version names the package's version; --help begins with the usage text.
version=$(dpkg-deb -f "$deb" Version)
yuvrgb --version >version.out
grep -qxE "yuvrgb $version \([a-z0-9]+\)" version.out || fail "yuvrgb --version printed: $(cat version.out)"
yuvrgb --help >help.out
tail -n +2 usage.out >usage.text
head -c "$(stat -c %s usage.text)" help.out | cmp - usage.text || fail "yuvrgb --help does not begin with the usage text"

# The manual page: compressed as gzip -9n makes it (no name, no time stamp),
# found by man, rendered without a single warning, and describing every switch
# that the usage text names.
page=/usr/share/man/man1/yuvrgb.1.gz
[ "$(man -w yuvrgb)" = "$page" ] || fail "man -w yuvrgb gives $(man -w yuvrgb)"
gzip -9n -c "$sources/docs/yuvrgb.1" | cmp - "$page" || fail "$page is not docs/yuvrgb.1 compressed by gzip -9n"
MANROFFOPT=-ww MANWIDTH=80 MANPAGER=cat man -l "$page" >manual.out 2>manual.err
[ ! -s manual.err ] || fail "man -l warns: $(cat manual.err)"
MANROFFOPT=-ww MANWIDTH=80 MANPAGER=cat man -l "$sources/docs/yuvrgb.1" 2>&1 | cmp - manual.out ||
  fail "man -l docs/yuvrgb.1 reads differently from the installed page"
gzip -dc "$page" | groff -ww -z -man 2>groff.err
[ ! -s groff.err ] || fail "groff warns: $(cat groff.err)"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" DIAGNOSTICS FILES EXAMPLES COPYRIGHT "SEE ALSO"; do
  grep -qx "$section" manual.out || fail "the manual page has no $section section"
done
gzip -dc "$page" | groff -man -Tascii -P-cbou >manual.txt
switches=$(sed -n 's/^   \(-[^ ]*\) .*/\1/p' usage.out)
[ "$(echo "$switches" | wc -l)" -eq 9 ] || fail "expected 9 switches in the usage text: $switches"
for switch in $switches; do
  grep -qE -- "^ +${switch}( |$)" manual.txt || fail "the manual page does not describe $switch"
done

# The library: the loader knows it (the package's ldconfig trigger ran), the
# system's pkg-config finds it, and a C program built with nothing but
# pkg-config's words links it and converts.
grep -q 'libyuvrgb\.so\.1 ' <<<"$(ldconfig -p)" || fail "the loader's cache does not list libyuvrgb.so.1"
[ "$(pkg-config --modversion yuvrgb)" = "$version" ] || fail "pkg-config names yuvrgb $(pkg-config --modversion yuvrgb)"
# shellcheck disable=SC2046
cc -std=c99 "$sources/examples/convert_frame.c" $(pkg-config --cflags --libs yuvrgb) -o convert_frame
./convert_frame frame.rgb frame >example.out || fail "the example built against the packages failed"
yuvrgb -i frame -o frame.expected -w 99 -h 61 -noflip >/dev/null
cmp frame.rgb frame.expected || fail "the example's frame is not the program's"

dpkg_waiting -P "${names[@]}"
installed=false
hash -r
for package in "${names[@]}"; do
  if dpkg -s "$package" >/dev/null 2>&1; then fail "$package is still installed"; fi
done
libdir=/usr/$(sed -n "s/^CMAKE_INSTALL_LIBDIR:PATH=//p" "$build/CMakeCache.txt")
for file in /usr/bin/yuvrgb "$page" /usr/share/doc/yuvrgb /usr/share/doc/libyuvrgb1 /usr/share/doc/libyuvrgb-dev \
  /usr/include/yuvrgb.h "$libdir/libyuvrgb.so.1" "$libdir/libyuvrgb.so" "$libdir/libyuvrgb.a" \
  "$libdir/pkgconfig/yuvrgb.pc" "$libdir/cmake/yuvrgb"; do
  [ ! -e "$file" ] || fail "$file is still there after dpkg -P"
done
if command -v yuvrgb >/dev/null; then fail "yuvrgb is still on PATH"; fi
if grep -q 'libyuvrgb\.so\.1 ' <<<"$(ldconfig -p)"; then fail "the loader's cache still lists libyuvrgb.so.1"; fi

# The same two files, installed from the build tree under a prefix of one's own.
cmake --install "$build" --prefix "$work/local" >/dev/null
gzip -9n -c "$sources/docs/yuvrgb.1" | cmp - "$work/local/share/man/man1/yuvrgb.1.gz" ||
  fail "cmake --install put no compressed manual page"
[ -x "$work/local/bin/yuvrgb" ] || fail "cmake --install put no program"
[ -s "$work/local/share/doc/yuvrgb/copyright" ] || fail "cmake --install put no copyright file"
echo "40-package: ${names[*]} installed, ran, built against, read and removed cleanly; cmake --install installs the same"
