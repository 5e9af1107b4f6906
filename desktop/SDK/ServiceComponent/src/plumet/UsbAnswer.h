#pragma once
// Reading the dongle's short answers (tagSARVO_USB_MSG, 1,024 bytes): the type word, the range the connection
// manager handles, the text or byte at the start of the data area.
#include <cstdint>
#include <string>

namespace plumet::usb {

// The types the connection manager's polling thread takes: 1004 to 1510.
constexpr uint32_t kFirstAnswerType = 1004;
constexpr uint32_t kLastAnswerType = 1510;
// The data area: bytes 24 to 1,023 of the message.
constexpr size_t kDataOffset = 24;
constexpr size_t kDataSize = 1000;

// The message type: bytes 0 and 1, little-endian. msg holds 1,024 bytes.
uint16_t MessageType(const void* msg);
bool InAnswerRange(uint32_t type);
// The zero-terminated text at the start of the data area; a text without a terminator ends with the area.
std::string AnswerText(const void* msg);
// The first data byte taken as a signed 8-bit number (200 gives -56).
int32_t AnswerByte(const void* msg);

}  // namespace plumet::usb
