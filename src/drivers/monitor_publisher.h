// The sysop's monitors of a remote session: the listening socket in the door's directory, the
// local screen sent to every monitor attached to it, their keys taken as keys of the local
// keyboard, and the sysop's shell run on the terminal of the monitor that asked for it.
#pragma once

#include <functional>

#include "platform/frame.h"

namespace drivers {

// One session plays in a directory at a time (the node lock says which), so one name serves;
// when every node plays at once, each node's session has a name of its own (core chooses it).
inline constexpr const char* MONITOR_SOCKET_NAME = "monitor.sock";

// Starts listening at `name` in the working directory. Called only by the session that holds
// the node lock (of its node, when all nodes play), which is why a socket file already there
// may be removed: it was left by a door that was killed. False, and the session goes on
// unwatched, when the socket cannot be made.
bool open_monitor_socket(const char* name = MONITOR_SOCKET_NAME);
// Removes the socket file, if it is still this session's, before the node lock is let go:
// after that another session may make its own at the same name. Attached monitors stay.
void remove_monitor_socket_file();
// At the line's close: each monitor is sent the last screen if its socket takes it at once,
// then every connection is closed (the end of its stream tells a monitor the session has
// ended) and the file is removed if it is still this session's.
void close_monitor_socket();

int attached_monitor_count();

// From the before-wait hook that renders the local screen: every monitor whose socket has
// taken all it was sent gets what changed since the screen it has (the whole screen, for a new
// one) and the bells rung since; not while the caller's answer is still going to the line.
void publish_to_monitors(const platform::Frame& frame, int bells);

// What the transmitter tells, so that a screen is never published at the caller's expense: a
// text of the caller's waits in the ring for room for the rest (the loop's passes meanwhile
// belong to the caller's write), and the line's device took bytes of the caller's in this pass.
void caller_text_waiting_for_room(bool waiting);
void caller_bytes_handed_over();

// Asks monitor `monitor_id` to lend its terminal to the sysop's shell and serves the event
// loop until it says the shell has ended, it goes away, or `give_up` holds. False, at once,
// when no such monitor is attached.
bool run_shell_on_monitor(int monitor_id, const std::function<bool()>& give_up);

} // namespace drivers
