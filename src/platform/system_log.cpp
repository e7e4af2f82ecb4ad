// One line to syslog.
#include "platform/system_log.h"

#include <string>
#include <syslog.h>

namespace platform {

void write_system_log(std::string_view line)
{
    const std::string text(line);
    // No LOG_PERROR: nothing of it may reach standard error.
    openlog("vpoker", LOG_PID, LOG_USER);
    syslog(LOG_USER | LOG_ERR, "%s", text.c_str());
    closelog();
}

} // namespace platform
