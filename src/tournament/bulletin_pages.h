// The scores bulletin as a BBS shows it: an ANSI screen (CP437 with the door's colours, at most
// 80 x 24) for a bulletin menu or the logon, the same as plain CP437 text of 79 columns, and one
// self-contained UTF-8 HTML page for the BBS's web site.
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
