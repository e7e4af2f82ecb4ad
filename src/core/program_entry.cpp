// The program's entry point.
#include "core/main_sequence.h"

int main(int argument_count, char** arguments)
{
    core::MAIN(argument_count, arguments);
}
