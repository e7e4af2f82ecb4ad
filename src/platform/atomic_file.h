// Whole-file rewrites that a crash or a full disk cannot leave half done: the new contents go
// to a temporary file in the same directory, which is then renamed over the old one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// True when the file now holds exactly `bytes`; on any failure the old file is untouched.
bool replace_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

// The whole file, or nothing when it cannot be opened or read; at most `limit` bytes.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::string& path, std::size_t limit);

} // namespace platform
