#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# lintian on the Debian package: any error or warning fails the step. The
# package carries no overrides today; one that is ever needed goes into it
# with its reason on the comment line above it, and no error may be
# overridden.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "42-lintian: $*"
  exit 1
}

if ! command -v lintian >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update
  apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends lintian
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --preset default
cmake --build --preset default --target yuvrgb
cpack --config build/CPackConfig.cmake -G DEB -B "$work"
deb=$(ls "$work"/yuvrgb_*.deb)
dpkg-deb -c "$deb" | tee "$work/contents"

doc=./usr/share/doc/yuvrgb
for file in "$doc/copyright" "$doc/changelog.gz"; do
  grep -q " $file\$" "$work/contents" || fail "the package has no $file"
done
dpkg-deb -x "$deb" "$work/root"
grep -qx 'License: BSD-2-Clause' "$work/root/$doc/copyright" || fail "copyright names no BSD-2-Clause licence"
gzip -dc "$work/root/$doc/changelog.gz" >"$work/changelog"
version=$(dpkg-deb -f "$deb" Version)
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
  fail "the changelog's latest entry is not version $version"

overrides=$work/root/usr/share/lintian/overrides/yuvrgb
if [ -e "$overrides" ]; then
  previous=
  while IFS= read -r line; do
    case $line in
      '#'* | '') ;;
      *)
        case $previous in '#'*) ;; *) fail "the override \"$line\" gives no reason on the line above it" ;; esac
        tag=$(echo "$line" | sed 's/^[^:]*: *//; s/ .*//')
        if lintian-explain-tags "$tag" | grep -qi 'Visibility: error'; then fail "the error tag $tag is overridden"; fi
        ;;
    esac
    previous=$line
  done <"$overrides"
fi

lintian --fail-on error,warning --info --display-info "$deb" || fail "lintian finds errors or warnings"
echo "42-lintian: $(basename "$deb") is lintian-clean and carries its copyright and changelog"
