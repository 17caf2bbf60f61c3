#!/usr/bin/env bash
# build_packages.sh SOURCE_DIR OUTPUT_DIR
# Builds the Debian packages with tools/package.sh into OUTPUT_DIR (where the
# .deb files stay), then checks them as a user's system would see them:
# lintian (no error, no warning), the desktop entries and the metainfo with
# Debian's validators, one application id for entry, metainfo and icon, the
# declared dependencies, no RUNPATH, and a manual page for every program.
set -euo pipefail

source_dir=${1:?source tree}
out=${2:?output folder}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in dpkg-buildpackage dh lintian desktop-file-validate appstreamcli help2man rsvg-convert; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing: tools/install-deps.sh build package test installs it"
done

LPT_DEPS_INSTALLED=1 "$source_dir/tools/package.sh" "$out"
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
library_deb=$out/libportio1_${version}_$arch.deb
programs_deb=$out/lptpanel_${version}_$arch.deb
[[ -f $library_deb && -f $programs_deb ]] || fail "no libportio1 and lptpanel packages in $out"

echo "== lintian"
lintian_output=$(lintian --fail-on error,warning "$out/lptpanel_${version}_$arch.changes" 2>&1) ||
  fail "$(printf 'lintian:\n%s' "$lintian_output")"
grep -v 'running with root privileges' <<<"$lintian_output" || true

work=$(mktemp -d "${TMPDIR:-/tmp}/lpt-packages-XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$library_deb" "$work/root"
dpkg-deb -x "$programs_deb" "$work/root"
root=$work/root

echo "== desktop entries and metainfo"
entries=("$root"/usr/share/applications/*.desktop)
[[ ${#entries[@]} == 2 ]] || fail "expected the panel's and the board's desktop entries: ${entries[*]}"
desktop-file-validate "${entries[@]}" || fail "desktop-file-validate"
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
[[ ${#metainfo[@]} == 1 ]] || fail "expected one metainfo file: ${metainfo[*]}"
appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli validate"

# The panel's id: the metainfo's file name, its <id>, its launchable entry,
# that entry's Icon, and the icons' file names.
app_id=$(basename "${metainfo[0]}" .metainfo.xml)
grep -q "<id>$app_id</id>" "${metainfo[0]}" || fail "the metainfo's <id> is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "${metainfo[0]}" ||
  fail "the metainfo does not launch $app_id.desktop"
panel_entry=$root/usr/share/applications/$app_id.desktop
[[ -f $panel_entry ]] || fail "no desktop entry $app_id.desktop"
grep -qx "Exec=lptpanel" "$panel_entry" || fail "$app_id.desktop does not start lptpanel"
grep -qx "Icon=$app_id" "$panel_entry" || fail "$app_id.desktop does not show the icon $app_id"
grep -qx "Categories=Development;Electronics;" "$panel_entry" ||
  fail "$app_id.desktop is not in Development and Electronics"
grep -lx 'Exec=lptboard' "$root"/usr/share/applications/*.desktop >/dev/null ||
  fail "no desktop entry starts lptboard"
icons=$root/usr/share/icons/hicolor
[[ -f $icons/scalable/apps/$app_id.svg ]] || fail "no scalable icon $app_id.svg"
for size in 48 128; do
  png=$icons/${size}x$size/apps/$app_id.png
  [[ -f $png ]] || fail "no ${size}x$size icon $app_id.png"
  # The PNG's width and height, from its IHDR chunk.
  dimensions=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
  [[ $dimensions == "${size}x$size" ]] || fail "$app_id.png in ${size}x$size is $dimensions"
done

echo "== dependencies"
depends=$(dpkg-deb -f "$programs_deb" Depends)
echo "lptpanel: Depends: $depends"
# The port library, loaded by name; DejaVu Sans, in which the window is
# measured; libqt6gui6, which holds Qt's X11 platform plugin.
for needed in "libportio1 (= $version)" fonts-dejavu-core "libqt6gui6 (>= "; do
  [[ ", $depends" == *", $needed"* ]] || fail "lptpanel does not depend on $needed"
done
symbols=$(dpkg-deb --ctrl-tarfile "$library_deb" | tar -xO ./symbols) ||
  fail "libportio1 has no symbols file"
for symbol in PortOut PortIn; do
  grep -q "^ $symbol@Base " <<<"$symbols" || fail "libportio1's symbols file lacks $symbol"
done

echo "== installed programs and library"
while IFS= read -r -d '' file; do
  if readelf -h "$file" >/dev/null 2>&1; then
    ! readelf -d "$file" | grep -E 'R(UN)?PATH' ||
      fail "${file#"$root"} has a library search path"
  fi
done < <(find "$root/usr" -type f -print0)
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  page=$root/usr/share/man/man1/$name.1.gz
  [[ -f $page ]] || fail "$name has no manual page"
  for section in 'EXIT STATUS' ENVIRONMENT PORTIO_BACKEND PORTIO_TRACE; do
    zcat "$page" | grep -q "$section" || fail "the manual page of $name lacks $section"
  done
done

echo "PASS: packages in $out"
