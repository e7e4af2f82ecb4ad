// The drivers' settings record and its sharing with the door layer.
#include "drivers/driver_settings.h"

namespace drivers {

namespace {
DriverSettings own_record;
DriverSettings* shared_record = &own_record;
} // namespace

DriverSettings& driver_settings()
{
    return *shared_record;
}

void share_driver_settings(DriverSettings& record)
{
    shared_record = &record;
}

} // namespace drivers
