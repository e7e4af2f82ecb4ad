// One line to syslog.
#include "platform/system_log.h"

#include "platform/process_state.h"

#include <string>
#include <syslog.h>

namespace platform {

SystemLog& system_log()
{
    static ProcessState<SystemLog> state { ResetStage::records };
    return *state;
}

void write_system_log(std::string_view line)
{
    const std::string text(line);
    if (system_log().on_line)
        system_log().on_line(text);
    // No LOG_PERROR: nothing of it may reach standard error.
    openlog("vpoker", LOG_PID, LOG_USER);
    syslog(LOG_USER | LOG_ERR, "%s", text.c_str());
    closelog();
}

} // namespace platform
