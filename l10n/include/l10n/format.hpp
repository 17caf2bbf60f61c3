#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace l10n {

// A translated sentence with its values put in: each "%s" takes the next
// value, "%N$s" the N-th (so that a translation may change their order),
// "%%" is a percent sign. Values are text already; a mark that names no
// value is kept as written. The marks are those of C's printf, which
// xgettext and msgfmt --check know: a translation must keep them all.
std::string Format(std::string_view format, std::initializer_list<std::string_view> values);

}  // namespace l10n
