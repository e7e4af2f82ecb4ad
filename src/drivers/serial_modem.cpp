// The serial driver's modem control and status: DTR and RTS as the driver last set them, the
// interrupt gate (OUT2), and the modem-status lines read as MODEM_STATUS reads them.
#include "drivers/serial_driver.h"
#include "drivers/serial_parts.h"
#include "platform/process_state.h"

#include <optional>

namespace drivers {

namespace {

struct ModemControl {
    // What DTR and RTS were last set to, so that a query does not repeat the same call.
    std::optional<bool> data_terminal_ready;
    std::optional<bool> request_to_send;
    bool interrupts_enabled = false;
};

ModemControl& modem_control()
{
    static platform::ProcessState<ModemControl>& state
        = platform::lasting_state<ModemControl>(platform::ResetStage::session);
    return *state;
}

void drive_data_terminal_ready(bool on)
{
    auto& state = modem_control();
    LineDevice* device = line_device();
    if (!device || state.data_terminal_ready == on)
        return;
    state.data_terminal_ready = on;
    device->set_data_terminal_ready(on);
}

} // namespace

void drive_request_to_send(bool on)
{
    auto& state = modem_control();
    LineDevice* device = line_device();
    if (!device || state.request_to_send == on)
        return;
    state.request_to_send = on;
    device->set_request_to_send(on);
}

bool line_interrupts_enabled()
{
    return modem_control().interrupts_enabled;
}

void set_line_interrupts_enabled(bool on)
{
    modem_control().interrupts_enabled = on;
}

void forget_modem_control()
{
    modem_control() = ModemControl {};
}

void UART_START()
{
    auto& serial = serial_state();
    LineDevice* device = line_device();
    if (!device)
        return;
    modem_control().interrupts_enabled = true;
    serial.fifo_depth = device->fifo_depth();
    drive_data_terminal_ready(true);
    drive_request_to_send(!serial.rts_dropped);
    update_watches(serial);
}

void RAISE_DTR()
{
    UART_START();
    serial_state().dtr_on = true;
}

void LOWER_DTR()
{
    auto& serial = serial_state();
    LineDevice* device = line_device();
    serial.dtr_on = false;
    if (!device)
        return;
    modem_control().interrupts_enabled = false;
    if (device->has_modem_lines()) {
        drive_data_terminal_ready(false);
        drive_request_to_send(false);
        update_watches(serial);
        return;
    }
    // A stream has no DTR: dropping it hangs the connection up, and that is a definite
    // hang-up like any other on a stream.
    if (!device->peer_gone())
        device->drop_connection();
    lose_carrier(serial);
}

int MODEM_STATUS()
{
    auto& serial = serial_state();
    LineDevice* device = line_device();
    ModemLines lines;
    if (device) {
        if (device->has_modem_lines()) {
            // Each query writes the modem control as MCR 0Bh did: DTR on, RTS on unless input
            // flow control holds it off, and the serial interrupt enabled.
            drive_data_terminal_ready(true);
            drive_request_to_send(!serial.rts_dropped);
            modem_control().interrupts_enabled = true;
            serial.dtr_on = true;
        }
        lines = device->read_modem_lines();
    }
    serial.dsr_on = lines.data_set_ready;
    serial.dcd_on = lines.carrier_detect;
    if (lines.clear_to_send) {
        serial.output_held = false;
        return !lines.carrier_detect && serial.carrier_watch ? MODEM_CARRIER_LOST : MODEM_READY;
    }
    serial.output_held = true;
    return lines.carrier_detect ? MODEM_CLEAR_TO_SEND_OFF : MODEM_CARRIER_LOST;
}

} // namespace drivers
