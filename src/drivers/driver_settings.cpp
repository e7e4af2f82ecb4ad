// The drivers' settings record and its sharing with the door layer.
#include "drivers/driver_settings.h"
#include "platform/process_state.h"

namespace drivers {

namespace {
// Never reset: the link is made once, before main, to a record that has its own reset.
platform::NeverReset<DriverSettings> own_record;
platform::NeverReset<DriverSettings*> shared_record { &own_record.get() };
} // namespace

DriverSettings& driver_settings()
{
    return **shared_record;
}

void share_driver_settings(DriverSettings& record)
{
    *shared_record = &record;
}

} // namespace drivers
