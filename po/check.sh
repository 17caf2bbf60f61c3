#!/bin/sh
# po/check.sh: fails when a catalogue of po/ lacks the translation of a
# message of the sources, has one left fuzzy or empty, or does not compile
# (msgfmt --check), and when po/lptpanel.pot is not the sources' template.
set -eu
po=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$po/extract.sh" "$work/sources.pot"
status=0
fail() {
  echo "$*" >&2
  status=1
}
if ! msgcmp --use-untranslated "$po/lptpanel.pot" "$work/sources.pot" ||
  ! msgcmp --use-untranslated "$work/sources.pot" "$po/lptpanel.pot"; then
  fail "po/lptpanel.pot is not the template of the sources: build the target lpt_update_po"
fi
for language in $(cat "$po/LINGUAS"); do
  catalogue=$po/$language.po
  # Every message of the sources, translated (neither empty nor fuzzy).
  msgcmp "$catalogue" "$work/sources.pot" ||
    fail "po/$language.po lacks the translations above"
  for kind in only-fuzzy untranslated; do
    left=$(msgattrib --$kind --no-obsolete --no-wrap "$catalogue" | sed -n 's/^msgid "\(..*\)"$/\1/p')
    if [ -n "$left" ]; then
      fail "po/$language.po has entries left ${kind#only-}:
$left"
    fi
  done
  msgfmt --check --output-file=/dev/null "$catalogue" || fail "po/$language.po does not compile"
done
exit $status
