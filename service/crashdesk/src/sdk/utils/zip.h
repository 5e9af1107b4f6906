#pragma once
// The report archives' ZIP writer: a new archive file, file entries (deflated at level 8, or stored for names with
// the suffix of a compressed format) and folder entries added one at a time, and the central directory written at
// close. No ZIP64 records, encryption, comments or data descriptors are ever written: an add that would take the
// archive past 65,535 entries or 4 GiB is refused. One thread at a time per archive.
#include <cstdint>
#include <ctime>

using ZipResult = uint32_t;

constexpr ZipResult ZR_OK = 0;
// A source file cannot be opened (or another process holds a write lock on it), or examined.
constexpr ZipResult ZR_CANNOT_OPEN = 0x200;
// A header, an entry's data or the central directory was written short, or a ZIP limit would be passed.
constexpr ZipResult ZR_WRITE_FAILED = 0x400;
// No handle, or a stored name that is empty, too long (259 bytes) or would leave the extraction folder.
constexpr ZipResult ZR_BAD_ARGUMENT = 0x10000;
// Inside the writer only: stored data written short (reported as ZR_WRITE_FAILED).
constexpr ZipResult ZR_SIZE_MISMATCH = 0x60000;
// Inside the writer only: the compressor failed (reported as ZR_WRITE_FAILED).
constexpr ZipResult ZR_DEFLATE_FAILED = 0x5000000;

class ZipWriter;

// An open archive (kind 2: writer) and its writer.
struct ZipHandle {
    uint32_t kind;
    ZipWriter* writer;
};

// Creates (or replaces) the archive file; null when it cannot be created.
ZipHandle* ZipCreate(const char* archivePath);
// Adds the file at sourcePath under storedName (backslashes become slashes).
ZipResult ZipAddFile(ZipHandle* handle, const char* storedName, const char* sourcePath);
// Adds a folder entry (a slash is appended unless the name ends in one).
ZipResult ZipAddFolder(ZipHandle* handle, const char* storedName);
// Writes the central directory, closes the file and frees the handle (also when writing fails).
ZipResult ZipClose(ZipHandle* handle);

// DOS date (high word) and time (low word) of seconds since 1970: mode 0 takes them as calendar time as it is (the
// caller passes local time), mode 1 takes UTC and moves it 8 hours later.
uint32_t ZipDosDateTimeFromFileTime(time_t seconds, int mode);
// Whether the text from the name's last dot is one of ".Z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"
// (any case).
bool HasStoredSuffix(const char* name);
// The ZIP CRC-32 of count more bytes after the running value crc (0 to start).
uint32_t Crc32Update(uint32_t crc, const unsigned char* bytes, size_t count);
