#!/usr/bin/env bash
# Builds the five Debian packages from this tree (debian/control.in): libportio1
# (the port library), libportio-dev, lptctl, lptpanel and python3-portio.
#   tools/package.sh [OUTPUT_DIR]   (default: build/packages)
# Installs what the build needs, builds in a copy of the tree in
# OUTPUT_DIR/source (the tree itself stays clean) and leaves the .deb files,
# with their .changes and .buildinfo, in OUTPUT_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/packages}

[[ ${LPT_DEPS_INSTALLED:-} == 1 ]] || tools/install-deps.sh build run package

# The version lives in CMakeLists.txt for the programs and in debian/changelog
# for the packages: they must agree.
cmake_version=$(sed -n 's/^project(lptpanel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
package_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [[ $cmake_version != "$package_version" ]]; then
  echo "package.sh: CMakeLists.txt says version $cmake_version, debian/changelog $package_version:" \
    "add a debian/changelog entry for $cmake_version (dch -v $cmake_version)" >&2
  exit 1
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
source_dir=$out/source
rm -rf "$source_dir" "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
mkdir -p "$source_dir"
# The tracked files and any new ones not ignored, as they are in the work tree.
git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --create --file=- | tar --extract --file=- --directory="$source_dir"

# debian/control's dependencies, one a line, from the lists. build-essential
# goes without saying in Build-Depends (Debian policy 4.2).
dependency_lines() {
  tools/install-deps.sh --print "$1" | grep -vx 'build-essential' | sed 's/.*/ &,/'
}
awk -v build="$(dependency_lines build)" -v run="$(dependency_lines run)" '
  /^#/ { next }
  $0 == "@BUILD_DEPENDS@" { print build; next }
  $0 == "@RUN_DEPENDS@" { print run; next }
  { print }' debian/control.in >"$source_dir/debian/control"
rm "$source_dir/debian/control.in"

echo "Building the Debian packages in $source_dir"
# noautodbgsym: no -dbgsym packages beside ours, so that ./*.deb installs just them.
(cd "$source_dir" && DEB_BUILD_OPTIONS="parallel=${LPT_JOBS:-8} noautodbgsym ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage --build=binary --no-sign)
echo "Packages in $out:"
ls -1 "$out"/*.deb
