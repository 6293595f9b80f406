// Unsigned integers of 8, 16 and 32 bits in a fixed byte order on a byte
// stream.  Writers are unchecked (a failed write shows at the close); readers
// stop the process at a premature end of the stream (status 44).
#pragma once
#include <cstdint>
#include <cstdio>

namespace landloom {

void put_U8(std::FILE* stream, std::uint8_t value);
void put_U16_little_endian(std::FILE* stream, std::uint16_t value);
void put_U32_little_endian(std::FILE* stream, std::uint32_t value);
void put_U16_big_endian(std::FILE* stream, std::uint16_t value);

std::uint8_t get_U8(std::FILE* stream);
std::uint16_t get_U16_little_endian(std::FILE* stream);
std::uint32_t get_U32_little_endian(std::FILE* stream);
std::uint16_t get_U16_big_endian(std::FILE* stream);

}  // namespace landloom
