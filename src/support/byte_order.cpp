// Little-endian writers of 8, 16 and 32-bit values on a byte stream, for the
// map file.
#include "support/byte_order.h"

#include "support/process_exit.h"

namespace landloom {

// Writes one byte; a failed write shows when the stream is closed.
void put_U8(std::FILE* stream, std::uint8_t value) { std::fputc(value, stream); }

// Low byte, then high byte.
void put_U16_little_endian(std::FILE* stream, std::uint16_t value) {
  put_U8(stream, static_cast<std::uint8_t>(value & 0xFFu));
  put_U8(stream, static_cast<std::uint8_t>(value >> 8));
}

// Low 16 bits, then high 16 bits: four bytes, least significant first,
// handed to the stream in one call so that its lock is taken once (a failed
// write shows when the stream is closed).
void put_U32_little_endian(std::FILE* stream, std::uint32_t value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(value & 0xFFu), static_cast<unsigned char>((value >> 8) & 0xFFu),
                                  static_cast<unsigned char>((value >> 16) & 0xFFu), static_cast<unsigned char>(value >> 24)};
  std::fwrite(bytes, 1, sizeof bytes, stream);
}

// High byte, then low byte.
void put_U16_big_endian(std::FILE* stream, std::uint16_t value) {
  put_U8(stream, static_cast<std::uint8_t>(value >> 8));
  put_U8(stream, static_cast<std::uint8_t>(value & 0xFFu));
}

// Reads one byte; the stream ending here (or failing) ends the process, so
// every wider reader stops the same way when a value is cut short.
std::uint8_t get_U8(std::FILE* stream) {
  const int byte = std::fgetc(stream);
  if (byte == EOF) {
    std::fprintf(stderr, "file_io: get_U8: premature end of file\n");
    process_exit(STATUS_INVALID_INPUT);
  }
  return static_cast<std::uint8_t>(byte);
}

// Low byte first.
std::uint16_t get_U16_little_endian(std::FILE* stream) {
  const std::uint16_t low = get_U8(stream);
  const std::uint16_t high = get_U8(stream);
  return static_cast<std::uint16_t>(low | (high << 8));
}

// Low 16 bits first.
std::uint32_t get_U32_little_endian(std::FILE* stream) {
  const std::uint32_t low = get_U16_little_endian(stream);
  const std::uint32_t high = get_U16_little_endian(stream);
  return low | (high << 16);
}

// High byte first.
std::uint16_t get_U16_big_endian(std::FILE* stream) {
  const std::uint16_t high = get_U8(stream);
  const std::uint16_t low = get_U8(stream);
  return static_cast<std::uint16_t>((high << 8) | low);
}

}  // namespace landloom
