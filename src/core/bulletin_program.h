// `vpoker BULLETIN FORMAT FILE`: the door's scores written as a bulletin for the BBS to show,
// from the data directory it runs in, which it only reads.
#pragma once

namespace core {

// FILE is replaced whole by one rename, so a BBS showing it never sees half a page; "-" writes
// the page to standard output. Returns the exit code: 0 when the page was written whole, 1 with
// a message on standard error otherwise (the old FILE then stays as it was).
int RUN_BULLETIN(const char* format, const char* file);

} // namespace core
