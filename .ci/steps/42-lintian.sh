#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# lintian on the three Debian packages: any error or warning fails the step.
# An override that is needed goes into its package with its reason on the
# comment line above it (libyuvrgb1 carries two), and no error may be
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
cmake --build --preset default
cpack --config build/CPackConfig.cmake -G DEB -B "$work"

# Each package: its copyright and changelog, and only overrides that give
# their reason and hide no error.
check_package() {
  local package=$1 deb root=$work/root/$1
  deb=$(ls "$work/${package}_"*.deb)
  dpkg-deb -c "$deb" | tee "$work/$package.contents"
  local doc=./usr/share/doc/$package
  for file in "$doc/copyright" "$doc/changelog.gz"; do
    grep -q " $file\$" "$work/$package.contents" || fail "$package has no $file"
  done
  mkdir -p "$root"
  dpkg-deb -x "$deb" "$root"
  grep -qx 'License: BSD-2-Clause' "$root/$doc/copyright" || fail "$package's copyright names no BSD-2-Clause licence"
  gzip -dc "$root/$doc/changelog.gz" >"$work/$package.changelog"
  local version
  version=$(dpkg-deb -f "$deb" Version)
  [ "$(dpkg-parsechangelog -l "$work/$package.changelog" -S Version)" = "$version" ] ||
    fail "$package's changelog's latest entry is not version $version"

  local overrides=$root/usr/share/lintian/overrides/$package
  if [ -e "$overrides" ]; then
    local previous= line tag
    while IFS= read -r line; do
      case $line in
        '#'* | '') ;;
        *)
          case $previous in '#'*) ;; *) fail "$package: the override \"$line\" gives no reason on the line above it" ;; esac
          tag=$(echo "$line" | sed 's/^[^:]*: *//; s/ .*//')
          if lintian-explain-tags "$tag" | grep -qi 'Visibility: error'; then fail "$package: the error tag $tag is overridden"; fi
          ;;
      esac
      previous=$line
    done <"$overrides"
  fi
}

packages=(yuvrgb libyuvrgb1 libyuvrgb-dev)
for package in "${packages[@]}"; do check_package "$package"; done
# The library's package tells dpkg-shlibdeps which package provides the
# SONAME, and has ldconfig run by its trigger.
dpkg-deb --ctrl-tarfile "$work"/libyuvrgb1_*.deb | tar -xO ./shlibs | grep -qE '^libyuvrgb 1 libyuvrgb1 \(>= ' ||
  fail "libyuvrgb1 has no shlibs line for libyuvrgb.so.1"
dpkg-deb --ctrl-tarfile "$work"/libyuvrgb1_*.deb | tar -xO ./triggers | grep -qx 'activate-noawait ldconfig' ||
  fail "libyuvrgb1 has no ldconfig trigger"

lintian --fail-on error,warning --info --display-info "$work"/*.deb || fail "lintian finds errors or warnings"
echo "42-lintian: ${packages[*]} are lintian-clean and carry their copyright and changelog"
