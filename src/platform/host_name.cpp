// The host name, from gethostname.
#include "platform/host_name.h"

#include <unistd.h>

namespace platform {

void copy_host_name(char* buffer, std::size_t size)
{
    if (size == 0)
        return;
    gethostname(buffer, size - 1);
    buffer[size - 1] = '\0';
}

} // namespace platform
