// A binary record described once, as a table of its fields: where each field lies, what kind of
// value it holds and which member of the record it is. One codec reads every such table both
// ways, so a record's encoding and decoding can never disagree about a field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/little_endian.h"

namespace platform {

// Where a field lies in a record's bytes.
struct ByteField {
    std::size_t offset;
    std::size_t size;
};

// A field of a record type and the member it reads into and writes from. A text field is zero
// filled: it holds at most size - 1 characters and reads up to its first zero (or its end).
template<typename Record> struct RecordField {
    enum class Kind { text, int16, int32 };
    ByteField place;
    Kind kind;
    std::string Record::*text = nullptr;
    std::int16_t Record::*int16 = nullptr;
    std::int32_t Record::*int32 = nullptr;
};

template<typename Record>
constexpr RecordField<Record> text_field(std::size_t offset, std::size_t size, std::string Record::*member)
{
    return { { offset, size }, RecordField<Record>::Kind::text, member, nullptr, nullptr };
}

template<typename Record>
constexpr RecordField<Record> int16_field(std::size_t offset, std::int16_t Record::*member)
{
    return { { offset, 2 }, RecordField<Record>::Kind::int16, nullptr, member, nullptr };
}

template<typename Record>
constexpr RecordField<Record> int32_field(std::size_t offset, std::int32_t Record::*member)
{
    return { { offset, 4 }, RecordField<Record>::Kind::int32, nullptr, nullptr, member };
}

// The fields follow one another from the first byte, with no gap, to the record's last byte.
template<typename Record, std::size_t Count>
constexpr bool fields_fill(const RecordField<Record> (&fields)[Count], std::size_t record_size)
{
    std::size_t next_offset = 0;
    for (const RecordField<Record>& field : fields) {
        if (field.place.offset != next_offset)
            return false;
        next_offset += field.place.size;
    }
    return next_offset == record_size;
}

template<std::size_t Size, typename Record, std::size_t Count>
std::array<std::uint8_t, Size> encode_record(const Record& record, const RecordField<Record> (&fields)[Count])
{
    std::array<std::uint8_t, Size> bytes {};
    for (const RecordField<Record>& field : fields) {
        switch (field.kind) {
        case RecordField<Record>::Kind::text:
            write_text(bytes, field.place.offset, field.place.size, record.*field.text);
            break;
        case RecordField<Record>::Kind::int16:
            write_i16(bytes, field.place.offset, record.*field.int16);
            break;
        case RecordField<Record>::Kind::int32:
            write_i32(bytes, field.place.offset, record.*field.int32);
            break;
        }
    }
    return bytes;
}

template<typename Record, std::size_t Size, std::size_t Count>
Record decode_record(const std::array<std::uint8_t, Size>& bytes, const RecordField<Record> (&fields)[Count])
{
    Record record;
    for (const RecordField<Record>& field : fields) {
        switch (field.kind) {
        case RecordField<Record>::Kind::text:
            record.*field.text = read_text(bytes, field.place.offset, field.place.size);
            break;
        case RecordField<Record>::Kind::int16:
            record.*field.int16 = read_i16(bytes, field.place.offset);
            break;
        case RecordField<Record>::Kind::int32:
            record.*field.int32 = read_i32(bytes, field.place.offset);
            break;
        }
    }
    return record;
}

} // namespace platform
