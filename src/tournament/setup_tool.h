// The tournament setup tool that the sysop runs at the BBS machine: it offers to erase a
// running tournament, asks for the new one's length in days and whether another should follow
// it, and writes tournmnt.fil.
#pragma once

#include "platform/raw_console.h"

namespace tournament {

// The whole tool on the sysop's terminal (standard input and output). Returns once the new
// tournament is written; Escape during the duration, N to the erase question, or the end of
// the terminal's input end the program from inside with exit code 0.
void RUN_TOURNAMENT_SETUP();

// Edits a field of `width` digits (at most 9) that starts at the column and row given, and
// returns its value when Enter is pressed: 0 when it holds no digit. Escape ends the program.
int READ_NUMBER_FIELD(platform::RawConsole& console, int row, int column, int width);

// Waits for Y, N or Enter (letters in either case): 1 for Y or Enter, 0 for N. Other keys,
// extended keys among them, are ignored.
int ASK_YES_NO_LOCAL(platform::RawConsole& console);

} // namespace tournament
