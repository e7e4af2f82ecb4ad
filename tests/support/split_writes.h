// Every way a reader may be handed the same bytes: whole, cut in two at each point, and a byte
// at a time. A multi-byte sequence must mean the same however the writes split it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The pieces of one way of passing the input, in order.
using SplitWrite = std::vector<std::string>;

inline std::vector<SplitWrite> every_split(std::string_view input)
{
    std::vector<SplitWrite> ways { { std::string(input) } };
    for (std::size_t cut = 1; cut < input.size(); ++cut)
        ways.push_back({ std::string(input.substr(0, cut)), std::string(input.substr(cut)) });
    SplitWrite single_bytes;
    for (char byte : input)
        single_bytes.emplace_back(1, byte);
    ways.push_back(single_bytes);
    return ways;
}

// For a trace: which of the ways this is.
inline std::string describe_split(const SplitWrite& pieces)
{
    if (pieces.size() == 1)
        return "in one write";
    if (pieces.size() == 2)
        return "cut after " + std::to_string(pieces[0].size()) + " bytes";
    return "in " + std::to_string(pieces.size()) + " writes";
}

} // namespace test_support
