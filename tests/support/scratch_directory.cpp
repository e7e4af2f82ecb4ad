// Temporary directories for tests, removed at the end of each test so that no test sees
// another's files.
#include "support/scratch_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#ifndef VPOKER_SOURCE_DIR
#error "VPOKER_SOURCE_DIR must name the repository"
#endif

namespace test_support {

namespace {

// An empty TMPDIR counts as unset; otherwise the pattern built from it would start at the file
// system root.
std::string temporary_root()
{
    const char* directory = std::getenv("TMPDIR");
    if (directory != nullptr && directory[0] != '\0') {
        return directory;
    }
    return "/tmp";
}

} // namespace

ScratchDirectory::ScratchDirectory()
{
    std::string pattern = temporary_root() + "/vpoker-test-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch directory from " << pattern << ": " << std::strerror(errno);
        // path_ stays empty here, which is how the destructor knows there is nothing to remove.
        return;
    }
    path_ = buffer.data();
}

ScratchDirectory::~ScratchDirectory()
{
    if (path_.empty()) {
        return;
    }
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor; what
    // could not be removed stays behind silently.
    std::filesystem::remove_all(path_, error);
}

std::string ScratchDirectory::file_path(std::string_view name) const
{
    // Plain joining keeps a name with a leading slash under path_, where std::filesystem's
    // operator/ would let it replace the directory.
    return path_ + "/" + std::string(name);
}

bool ScratchDirectory::write_file(std::string_view name, std::string_view bytes) const
{
    const std::filesystem::path target = file_path(name);
    std::error_code error;
    // The return value is false when the folder already exists, so only the error code tells a
    // failure.
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) {
        ADD_FAILURE() << "cannot make the folder of " << target << ": " << error.message();
        return false;
    }
    std::ofstream stream(target, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the check below also catches a write that fails only
    // at that point, as on a full disk.
    stream.close();
    if (!stream) {
        ADD_FAILURE() << "cannot write " << target;
        return false;
    }
    return true;
}

std::optional<std::string> ScratchDirectory::read_file(std::string_view name) const
{
    std::ifstream stream(file_path(name), std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) {
        return std::nullopt;
    }
    // An empty file gives an empty string, distinct from the nullopt of one that cannot be opened.
    return bytes;
}

bool ScratchDirectory::exists(std::string_view name) const
{
    std::error_code error;
    return std::filesystem::exists(file_path(name), error);
}

bool ScratchDirectory::remove(std::string_view name) const
{
    std::error_code error;
    // remove_all returns 0 for a missing name but the largest uintmax_t on failure, which also
    // passes the > 0 test, hence the check of error.
    return std::filesystem::remove_all(file_path(name), error) > 0 && !error;
}

std::string example_path(std::string_view name)
{
    return std::string(VPOKER_SOURCE_DIR "/examples/") + std::string(name);
}

bool copy_into(const ScratchDirectory& directory, std::string_view source_path, std::string_view target_name)
{
    const std::filesystem::path source { std::string(source_path) };
    const std::filesystem::path target = directory.file_path(target_name);
    std::error_code error;
    if (!std::filesystem::exists(source, error)) {
        ADD_FAILURE() << "nothing to copy at " << source;
        return false;
    }
    std::filesystem::create_directories(target.parent_path(), error);
    if (!error) {
        // For a folder, its contents go into the target folder, merging with what is there and
        // replacing files of the same name.
        std::filesystem::copy(source, target,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
            error);
    }
    if (error) {
        ADD_FAILURE() << "cannot copy " << source << " to " << target << ": " << error.message();
        return false;
    }
    return true;
}

bool copy_example(const ScratchDirectory& directory, std::string_view name, std::string_view target_name)
{
    return copy_into(directory, example_path(name), target_name.empty() ? name : target_name);
}

unsigned new_file_permissions()
{
    // umask can be read only by setting it, so it is 0 for a moment before the next call restores
    // it. A mask of 077 gives 0600; 022 leaves 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0644 & ~mask;
}

} // namespace test_support
