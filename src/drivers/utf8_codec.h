// The caller's line in UTF-8, for BBSes that hand the door's bytes to the caller untranslated:
// the door's code page 437 sent as UTF-8, with a cursor home after every clear screen for the
// terminals that stay where they were on a clear, and the caller's UTF-8 read back as code
// page 437.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace drivers {

class Utf8Codec {
public:
    // The door's CP437 bytes, in pieces split anywhere, as UTF-8 appended to `out`. The control
    // bytes stay controls (CR, LF, ESC, BEL, ...): only what the door prints as a character is
    // translated. Every ESC[2J is followed by ESC[H.
    void encode(std::string_view cp437_bytes, std::string& out);

    // The caller's UTF-8, in pieces split anywhere, as CP437 appended to `out`. A character
    // that code page 437 lacks, and a byte that is not UTF-8, give nothing; so do the pictures
    // of the control bytes (a typed ♂ is not a Ctrl-K).
    void decode(std::string_view utf8_bytes, std::string& out);

private:
    // How much of ESC[2J the last bytes sent have matched.
    std::size_t clear_screen_matched_ = 0;
    platform::Utf8Decoder decoder_;
};

} // namespace drivers
