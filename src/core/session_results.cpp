// Saving a session's results.
#include "core/session_results.h"

namespace core {

void SAVE_SESSION_RESULTS() { }

} // namespace core
