// A line device over descriptors that carry a byte stream (standard input and output, a pipe,
// a socket, a pty). It has no modem lines: carrier is "the peer is still there", and end of
// file, a hang-up, EIO, EPIPE or ECONNRESET mean the peer is gone for good. Having no DTR to
// drop, it hangs up by letting go of the connection.
#pragma once

#include "platform/terminal_mode.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace platform {

class StreamLine {
public:
    StreamLine() = default;
    ~StreamLine() { close(); }
    StreamLine(const StreamLine&) = delete;
    StreamLine& operator=(const StreamLine&) = delete;

    // Makes both descriptors non-blocking and, when they are terminals, raw (the speed is
    // left as the BBS set it). The previous settings come back at close.
    void open(int input_fd, int output_fd);
    void close();
    bool is_open() const { return input_fd_ >= 0; }

    // Bytes read, 0 when none are waiting; the peer being gone shows in peer_gone().
    std::size_t read_some(std::uint8_t* buffer, std::size_t capacity);
    // Bytes written, 0 when the descriptor takes none now.
    std::size_t write_some(const std::uint8_t* bytes, std::size_t count);
    bool peer_gone() const { return peer_gone_; }
    void mark_peer_gone() { peer_gone_ = true; }
    // Looks, without waiting, for a hang-up already reported on the input descriptor.
    bool probe_peer_gone();

    // Our end hangs up: the settings are restored, a socket is shut down both ways and any
    // other descriptor (a pty, a pipe) is replaced by /dev/null, so that its number stays
    // taken while this process no longer holds the connection open. The peer is gone after.
    void drop_connection();

    int input_fd() const { return input_fd_; }
    int output_fd() const { return output_fd_; }

private:
    static bool is_hang_up_error(int error);

    int input_fd_ = -1;
    int output_fd_ = -1;
    int saved_input_flags_ = -1;
    int saved_output_flags_ = -1;
    bool peer_gone_ = false;
    TerminalMode input_mode_;
    TerminalMode output_mode_;
};

} // namespace platform
