// MAIN: the program's entry point and the sequence of a play session.
#pragma once

namespace core {

[[noreturn]] void MAIN(int argument_count, char** arguments);

} // namespace core
