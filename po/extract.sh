#!/bin/sh
# po/extract.sh TEMPLATE
# Writes every message of the sources, in English as they are written, into
# the template TEMPLATE (a .pot): the C++ strings in Tr("..."),
# TrPlural("...", "...", n) and TrMark("..."), the Python module's in _("...") and _N("...").
# Locations are relative to the top folder, as the domains' folders are, and
# name the file alone, so that a line moved in a source leaves po/ as it is.
set -eu
template=$1
top=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(lptpanel VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$top"
find portio lptctl board window panel external python/src -name '*.cpp' -o -name '*.hpp' | LC_ALL=C sort >"$work/cpp"
find python/portio -name '*.py' | LC_ALL=C sort >"$work/python"
common="--from-code=UTF-8 --add-comments=TRANSLATORS: --add-location=file --sort-by-file --package-name=lptpanel
        --package-version=$version --msgid-bugs-address=maintainers@lptpanel.org --force-po --output=$work/all.pot"
# shellcheck disable=SC2086 # the options are words of their own
xgettext $common --language=C++ -k --keyword=Tr --keyword=TrPlural:1,2 --keyword=TrMark \
  --files-from="$work/cpp"
# shellcheck disable=SC2086
xgettext $common --join-existing --language=Python -k --keyword=_ --keyword=_N --files-from="$work/python"
# A template holds no translation: its header says UTF-8, as every
# catalogue of the project is.
sed 's/charset=CHARSET/charset=UTF-8/' "$work/all.pot" >"$template"
