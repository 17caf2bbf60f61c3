#!/usr/bin/env bash
# build_packages.sh SOURCE_DIR OUTPUT_DIR
# Builds the Debian packages with tools/package.sh into OUTPUT_DIR (where the
# .deb files stay), then checks them as a user's system would see them:
# lintian (no error, no warning), the desktop entries and the metainfo with
# Debian's validators, one application id for entry, metainfo and icon, the
# declared dependencies (lptctl: nothing of Qt or X), no RUNPATH, a manual
# page in English and in Spanish for every program, every message translated
# in the catalogues they install, and libportio-dev's files. The build itself shows
# no CMake warning.
set -euo pipefail

source_dir=${1:?source tree}
out=${2:?output folder}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in dpkg-buildpackage dh lintian desktop-file-validate appstreamcli help2man rsvg-convert msgunfmt msgcmp; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing: tools/install-deps.sh build package test installs it"
done

build_log=$(mktemp "${TMPDIR:-/tmp}/lpt-package-build-XXXXXX")
trap 'rm -f "$build_log"' EXIT
LPT_DEPS_INSTALLED=1 "$source_dir/tools/package.sh" "$out" >"$build_log" 2>&1 ||
  { cat "$build_log" >&2; fail "tools/package.sh failed"; }
cat "$build_log"
if grep -n -A8 '^CMake Warning' "$build_log" >&2; then
  fail "the packaging build shows a CMake warning"
fi
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
library_deb=$out/libportio1_${version}_$arch.deb
dev_deb=$out/libportio-dev_${version}_$arch.deb
tool_deb=$out/lptctl_${version}_$arch.deb
programs_deb=$out/lptpanel_${version}_$arch.deb
python_deb=$out/python3-portio_${version}_$arch.deb
old_name_deb=$out/python3-portio-parallel_${version}_all.deb
for deb in "$library_deb" "$dev_deb" "$tool_deb" "$programs_deb" "$python_deb" "$old_name_deb"; do
  [[ -f $deb ]] || fail "no $(basename "$deb") in $out"
done

echo "== lintian"
lintian_output=$(lintian --fail-on error,warning "$out/lptpanel_${version}_$arch.changes" 2>&1) ||
  fail "$(printf 'lintian:\n%s' "$lintian_output")"
grep -v 'running with root privileges' <<<"$lintian_output" || true

work=$(mktemp -d "${TMPDIR:-/tmp}/lpt-packages-XXXXXX")
trap 'rm -rf "$work" "$build_log"' EXIT
for deb in "$library_deb" "$dev_deb" "$tool_deb" "$programs_deb" "$python_deb"; do
  dpkg-deb -x "$deb" "$work/root"
done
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
recommends=$(dpkg-deb -f "$programs_deb" Recommends)
[[ ", $recommends," == *", lptctl,"* ]] || fail "lptpanel does not recommend lptctl: $recommends"
tool_depends=$(dpkg-deb -f "$tool_deb" Depends)
echo "lptctl: Depends: $tool_depends"
[[ ", $tool_depends" == *", libportio1 (= $version)"* ]] || fail "lptctl does not depend on libportio1 (= $version)"
# Nothing of Qt, X or the fonts: the programs' own package brings those.
for package in $(tr ',|' '\n\n' <<<"$tool_depends" | awk '{ print $1 }'); do
  [[ $package =~ ^(libportio1|libc6|libgcc-s1|libstdc\+\+6)$ ]] ||
    fail "lptctl depends on $package: only the port library and the C and C++ run-time belong there"
done
[[ $(dpkg-deb -c "$tool_deb" | awk '{ print $6 }' | grep -c '^\./usr/bin/.') == 1 ]] ||
  fail "the lptctl package holds more than lptctl: $(dpkg-deb -c "$tool_deb" | awk '{ print $6 }')"
dev_depends=$(dpkg-deb -f "$dev_deb" Depends)
[[ ", $dev_depends" == *", libportio1 (= $version)"* ]] || fail "libportio-dev does not depend on libportio1 (= $version)"
python_depends=$(dpkg-deb -f "$python_deb" Depends)
echo "python3-portio: Depends: $python_depends"
for needed in "libportio1 (= $version)" "python3 (>= "; do
  [[ ", $python_depends" == *", $needed"* ]] || fail "python3-portio does not depend on $needed"
done
# The old module's name takes python3-parallel's place, and holds nothing else.
for field in Provides Conflicts Replaces; do
  [[ $(dpkg-deb -f "$old_name_deb" "$field") == python3-parallel ]] ||
    fail "python3-portio-parallel's $field is not python3-parallel: $(dpkg-deb -f "$old_name_deb" "$field")"
done
old_name_files=$(dpkg-deb -c "$old_name_deb" | awk '{ print $6 }' | grep '\.py$' | sort | paste -sd ' ')
[[ $old_name_files == "./usr/lib/python3/dist-packages/parallel/__init__.py ./usr/lib/python3/dist-packages/parallel/parallelppdev.py" ]] ||
  fail "python3-portio-parallel holds: $old_name_files"
[[ $(dpkg-deb -f "$python_deb" Conflicts) == "" ]] || fail "python3-portio itself conflicts with something"
symbols=$(dpkg-deb --ctrl-tarfile "$library_deb" | tar -xO ./symbols) ||
  fail "libportio1 has no symbols file"
for symbol in PortOut PortIn; do
  grep -q "^ $symbol@Base " <<<"$symbols" || fail "libportio1's symbols file lacks $symbol"
done

echo "== libportio-dev"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for file in usr/include/portio/port.h usr/include/portio/portio.h \
  "usr/lib/$multiarch/pkgconfig/portio.pc" "usr/lib/$multiarch/cmake/portio/portioConfig.cmake" \
  "usr/lib/$multiarch/cmake/portio/portioConfigVersion.cmake" \
  "usr/lib/$multiarch/cmake/portio/portioTargets.cmake"; do
  [[ -f $root/$file ]] || fail "libportio-dev lacks /$file"
done
# The guides ship beside what they describe (dh_compress may have packed them).
for doc in libportio-dev/library.md lptctl/lptctl.md; do
  [[ -f $root/usr/share/doc/$doc || -f $root/usr/share/doc/$doc.gz ]] ||
    fail "/usr/share/doc/$doc is not installed"
done
[[ $(readlink "$root/usr/lib/$multiarch/libportio.so") == libportio.so.1 ]] ||
  fail "libportio-dev's libportio.so does not point at libportio.so.1"
# Only the shared library and the headers are exported, never the parts inside.
grep -o 'add_library([^ ]*' "$root/usr/lib/$multiarch/cmake/portio/portioTargets.cmake" |
  sort | tr '\n' ' ' | grep -qx 'add_library(portio::headers add_library(portio::portio ' ||
  fail "portioTargets.cmake exports other targets: $(grep 'add_library(' "$root/usr/lib/$multiarch/cmake/portio/portioTargets.cmake")"
dpkg-deb -c "$library_deb" | awk '{ print $6 }' | grep -Ev '^\./(|usr/|usr/lib/|usr/lib/'"$multiarch"'/|usr/lib/'"$multiarch"'/libportio\.so\.1.*|usr/share/(|doc/.*|lintian/.*|locale/(|[^/]+/(|LC_MESSAGES/(|libportio1\.mo)))))$' &&
  fail "libportio1 holds more than the library and its messages' catalogues"

echo "== installed programs and library"
while IFS= read -r -d '' file; do
  if readelf -h "$file" >/dev/null 2>&1; then
    ! readelf -d "$file" | grep -E 'R(UN)?PATH' ||
      fail "${file#"$root"} has a library search path"
  fi
done < <(find "$root/usr" -type f -print0)
# Every program has a page in English (man1) and one in Spanish (es/man1),
# each with its language's headings; each names the settings that apply to
# its program and no other.
english_headings=(NAME SYNOPSIS DESCRIPTION '"EXIT STATUS"' ENVIRONMENT '"SEE ALSO"')
spanish_headings=(NOMBRE SINOPSIS 'DESCRIPCIÓN' '"ESTADO DE SALIDA"' ENTORNO '"VÉASE TAMBIÉN"')
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  if [[ $name == lptboard ]]; then
    settings=(PORTIO_SIM_FILE) not_settings=(PORTIO_BACKEND PORTIO_TRACE PORTIO_PORT_0x378 PORTIO_DIRECT_FORCE)
  else
    settings=(PORTIO_BACKEND PORTIO_SIM_FILE PORTIO_PORT_0x378 PORTIO_DIRECT_FORCE PORTIO_TRACE) not_settings=()
  fi
  for language in en es; do
    if [[ $language == en ]]; then
      page=$root/usr/share/man/man1/$name.1.gz headings=("${english_headings[@]}")
      others=("${spanish_headings[@]}") environment_heading=ENVIRONMENT
    else
      page=$root/usr/share/man/es/man1/$name.1.gz headings=("${spanish_headings[@]}")
      others=("${english_headings[@]}") environment_heading=ENTORNO
    fi
    [[ -f $page ]] || fail "$name has no manual page in $language"
    text=$(zcat "$page")
    for section in "${headings[@]}"; do
      grep -qx "\.SH $section" <<<"$text" || fail "the $language manual page of $name lacks the section $section"
    done
    for section in "${others[@]}"; do
      grep -qx "\.SH $section" <<<"$text" &&
        fail "the $language manual page of $name has the heading $section of the other language"
    done
    environment=$(sed -n "/^\.SH $environment_heading\$/,/^\.SH /p" <<<"$text")
    for setting in "${settings[@]}"; do
      grep -q "^\.BR\? $setting\b" <<<"$environment" || fail "$name(1) ($language) does not describe $setting"
    done
    for setting in "${not_settings[@]}"; do
      grep -q "$setting" <<<"$environment" && fail "$name(1) ($language) describes $setting, which it does not use"
    done
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null | grep . &&
      fail "man warns about $name(1) in $language"
  done
done
# Each page is made from its program's --help in its own language.
for language in en es; do
  dir=$root/usr/share/man/man1
  [[ $language == es ]] && dir=$root/usr/share/man/es/man1
  page=$(LC_ALL=C.UTF-8 MANWIDTH=300 man -l "$dir/lptctl.1.gz" 2>/dev/null)
  if [[ $language == en ]]; then
    expected=("Commands:" "Options of every command:" "BACKEND, the way to the port:")
  else
    expected=("Órdenes:" "Opciones de todas las órdenes:" "FORMA, la forma de llegar al puerto:")
  fi
  for words in "${expected[@]}"; do
    grep -qF "$words" <<<"$page" || fail "lptctl(1) in $language lacks \"$words\" of its --help"
  done
done
# Every message of the sources is translated in the catalogues the packages
# install (msgcmp fails on a message missing, empty or fuzzy).
catalogues=("$root"/usr/share/locale/*/LC_MESSAGES/*.mo)
for language in $(cat "$source_dir/po/LINGUAS"); do
  mkdir -p "$work/po/$language"
  for mo in "$root/usr/share/locale/$language/LC_MESSAGES/"*.mo; do
    msgunfmt "$mo" -o "$work/po/$language/$(basename "$mo" .mo).po"
  done
  msgcat "$work/po/$language/"*.po -o "$work/po/$language.po"
  msgcmp "$work/po/$language.po" "$source_dir/po/lptpanel.pot" ||
    fail "the packages' $language catalogues lack translations (${catalogues[*]##*/})"
done
# lptctl's examples, one a line.
zcat "$root/usr/share/man/es/man1/lptctl.1.gz" | sed -n '/^\.SH EJEMPLOS$/,/^\.SH /p' | grep -q '^\.br$' ||
  fail "lptctl(1) has no examples, one a line"
zcat "$root/usr/share/man/man1/lptctl.1.gz" | sed -n '/^\.SH EXAMPLES$/,/^\.SH /p' | grep -q '^\.br$' ||
  fail "lptctl(1) has no examples, one a line, in English"
# Its ways to a port one entry each, a synopsis in one paragraph however
# the terminal breaks it, and the package of every page it names.
lptctl_page=$(LC_ALL=C.UTF-8 MANWIDTH=300 man -l "$root/usr/share/man/man1/lptctl.1.gz" 2>/dev/null)
for way in auto ppdev direct sim; do
  grep -Eq "^ +$way +[^ ]" <<<"$lptctl_page" || fail "lptctl(1) does not give the way $way a line"
done
grep -Eq '^ +pulse .*--width .*--timestamps' <<<"$lptctl_page" ||
  fail "lptctl(1) breaks the synopsis of pulse"
grep -q 'lptboard(1) (in the package lptpanel)' <<<"$lptctl_page" ||
  fail "lptctl(1) names lptboard(1) without the package that has it"
lptctl_spanish_page=$(LC_ALL=C.UTF-8 MANWIDTH=300 man -l "$root/usr/share/man/es/man1/lptctl.1.gz" 2>/dev/null)
grep -q 'lptboard(1) (del paquete lptpanel)' <<<"$lptctl_spanish_page" ||
  fail "lptctl(1) in Spanish names lptboard(1) without the package that has it"

echo "PASS: packages in $out"
