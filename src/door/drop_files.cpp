// Choosing the drop-file kind by its path. The readers of each kind come with the door
// services; until then a drop file the game did not read itself is an unknown kind.
#include "door/drop_files.h"

namespace door {

int READ_DROP_FILE(std::string&) { return 3; }

} // namespace door
