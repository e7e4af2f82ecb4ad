// What a cross build's tests and scripts start a built program by (build-ARCH/launch/NAME): a
// program of the build machine's own that replaces itself with the emulator running the
// target's program, with the arguments it was given. No shell stands between them, so the
// program's standard error is its own: a shell started in a removed working directory warns
// there before the program starts.
//
// Built by the build machine's compiler, once for each launched program, with the generated
// header that defines LAUNCH_COMMAND (the emulator's words, then the program's path, as string
// literals) included first (CMakeLists.txt, vpoker_launched_program).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#ifndef LAUNCH_COMMAND
#error "built with -include NAME.command.h, which defines LAUNCH_COMMAND"
#endif

int main(int argc, char** argv)
{
    const char* const command[] = { LAUNCH_COMMAND };
    std::vector<char*> words;
    for (const char* word : command)
        words.push_back(const_cast<char*>(word));
    for (int i = 1; i < argc; ++i)
        words.push_back(argv[i]);
    words.push_back(nullptr);
    execvp(words[0], words.data());
    std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], words[0], std::strerror(errno));
    return 127;
}
