// The scores bulletin as a BBS shows it: an ANSI screen (the machine's cabinet in CP437 and the
// machine's colours, 80 x 23) for a bulletin menu or the logon, the same as plain CP437 text of
// 79 columns, and one self-contained UTF-8 HTML page of tables in the same colours for the BBS's
// web site; each says when it was made.
#pragma once

#include "tournament/bulletin_content.h"

#include <optional>
#include <string>
#include <string_view>

namespace tournament {

enum class BulletinFormat { ansi, ascii, html };

// "ans", "asc" or "html", in any letter case; nothing for any other word.
std::optional<BulletinFormat> bulletin_format_named(std::string_view name);

std::string bulletin_page(const BulletinContent& content, BulletinFormat format);

} // namespace tournament
