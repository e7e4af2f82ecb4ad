// The drop-file readers: the BBS's description of the caller and the line, read into
// DOOR_INFO at door open. Each returns 0, or 1 (cannot open), 2 (cannot read, or no caller),
// 3 (unknown kind) or 9 (out of memory); fields read before a failure keep their values.
#pragma once

#include <string>
#include <string_view>

#include "door/door_info.h"

namespace door {

// The kind named by the path (DK_NONE when none is): the path is upper-cased and searched
// for each kind's name in a fixed order, the first found deciding. The file itself is
// opened by the path as given, since Linux file names keep their case.
DROP_KIND drop_kind_for_path(std::string_view path);

// Chooses the kind by the path and runs its reader. For DORINFOn.DEF the character after
// DORINFO in the path becomes the node.
int READ_DROP_FILE(const std::string& path);

// PCBOARD.SYS. On success the file stays open and locked as drop_file, and its bytes stay
// in drop_image, until CLOSE_DOOR writes them back; on a failure the file is closed again.
int READ_PCBOARD_SYS(const std::string& path);

// DOOR.SYS, CALLINFO.BBS, DORINFOn.DEF or GENERIC.SYS, as drop_kind says (3 for any other
// kind). The file is read whole and closed again.
int READ_TEXT_DROP_FILE(const std::string& path);

} // namespace door
