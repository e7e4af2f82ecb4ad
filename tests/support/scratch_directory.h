// Fresh temporary directories for tests that run the door or touch its data files, and the
// copying of the repository's example files into them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace test_support {

// A directory made under TMPDIR (or /tmp) for one test and removed, with all it holds, when the
// object goes. Names are relative to the directory and may name subdirectories.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // Empty when the directory could not be made (the test has then failed).
    const std::string& path() const { return path_; }
    std::string file_path(std::string_view name) const;

    // Writes the bytes, making missing parent directories; false (and a test failure) on error.
    bool write_file(std::string_view name, std::string_view bytes) const;
    std::optional<std::string> read_file(std::string_view name) const;
    bool exists(std::string_view name) const;
    bool remove(std::string_view name) const;

private:
    std::string path_;
};

// The path of a file or folder under the repository's examples/.
std::string example_path(std::string_view name);

// Copies a file or a whole folder into the scratch directory under `target_name`; false (and a
// test failure) when the source is missing or the copy fails.
bool copy_into(const ScratchDirectory& directory, std::string_view source_path, std::string_view target_name);

// Copies examples/<name> into the scratch directory, under the same name unless one is given.
bool copy_example(
    const ScratchDirectory& directory, std::string_view name, std::string_view target_name = {});

// The permissions a file made with 0644 gets under this process's umask, which the call leaves
// as it found it.
unsigned new_file_permissions();

} // namespace test_support
