// The ZIP writer: local headers rewritten with the final values, entries in add order, central directory at close.
#include "zip.h"
#include "../../ext/Vexalo/fd_write.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "deflate.h"
#include "privatefiles/private_files.h"
#include "wirebytes/wire_bytes.h"

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kFolderAttributes = 0x41C00010;
constexpr size_t kBufferSize = 16384;
constexpr size_t kMaxEntries = 65535;

struct Entry {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dosDateTime = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t attributes = 0;
    uint32_t localOffset = 0;
    uint32_t lastWrite = 0;
    uint32_t lastAccess = 0;
    uint32_t creation = 0;
    std::string name;
};

// The extended timestamp field: the local one carries all three times, the central one the last write only.
void extendedTimes(wirebytes::Writer& w, const Entry& e, bool central) {
    w.le16(0x5455);
    w.le16(central ? 5 : 13);
    w.u8(0x07);
    w.le32(e.lastWrite);
    if (central) return;
    w.le32(e.lastAccess);
    w.le32(e.creation);
}

using Bytes = std::vector<uint8_t>;

Bytes localHeader(const Entry& e) {
    Bytes out;
    wirebytes::Writer w(out);
    w.le32(kLocalSignature);
    w.le16(20);
    w.le16(e.flags);
    w.le16(e.method);
    w.le32(e.dosDateTime);  // time word first
    w.le32(e.crc);
    w.le32(e.compressedSize);
    w.le32(e.uncompressedSize);
    w.le16(static_cast<uint16_t>(e.name.size()));
    w.le16(17);
    w.bytes(e.name.data(), e.name.size());
    extendedTimes(w, e, false);
    return out;
}

Bytes centralHeader(const Entry& e) {
    Bytes out;
    wirebytes::Writer w(out);
    w.le32(kCentralSignature);
    w.le16(0x0B17);
    w.le16(20);
    w.le16(e.flags);
    w.le16(e.method);
    w.le32(e.dosDateTime);
    w.le32(e.crc);
    w.le32(e.compressedSize);
    w.le32(e.uncompressedSize);
    w.le16(static_cast<uint16_t>(e.name.size()));
    w.le16(9);
    w.le16(0);
    w.le16(0);
    w.le16(0);
    w.le32(e.attributes);
    w.le32(e.localOffset);
    w.bytes(e.name.data(), e.name.size());
    extendedTimes(w, e, true);
    return out;
}

using crashdesk::writeAll;

bool writeAll(int fd, const Bytes& bytes) {
    return crashdesk::writeAll(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A stored name that would land outside the folder it is extracted into.
bool escapes(const std::string& name) {
    if (!name.empty() && name[0] == '/') return true;
    if (name.size() >= 2 && name[1] == ':') return true;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

class ZipWriter {
public:
    explicit ZipWriter(int fd) : fd_(fd) {}
    ~ZipWriter() {
        if (fd_ >= 0) ::close(fd_);
        DeflateDestroy(deflate_);
    }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    ZipResult Add(const char* storedName, const char* sourcePath, bool folder);
    ZipResult Close();

private:
    static int readSource(void* context, unsigned char* buffer, unsigned size);
    static unsigned flushOutput(void* context, const unsigned char* buffer, unsigned* count);
    int read(unsigned char* buffer, size_t size);
    ZipResult store(Entry& entry);
    ZipResult deflate(Entry& entry);
    // Whether count more bytes keep the archive below 4 GiB.
    bool fits(uint64_t count) const { return uint64_t{written_} + count <= 0xFFFFFFFFull; }

    int fd_;
    uint32_t written_ = 0;
    std::vector<Entry> entries_;
    DeflateState* deflate_ = nullptr;
    int source_ = -1;
    uint64_t read_ = 0;
    uint32_t crc_ = 0;
    uint64_t output_ = 0;
    bool outputFailed_ = false;
    unsigned char buffer_[kBufferSize];
};

int ZipWriter::read(unsigned char* buffer, size_t size) {
    const ssize_t n = ::read(source_, buffer, size);
    if (n <= 0) return static_cast<int>(n);
    read_ += static_cast<uint64_t>(n);
    crc_ = Crc32Update(crc_, buffer, static_cast<size_t>(n));
    return static_cast<int>(n);
}

int ZipWriter::readSource(void* context, unsigned char* buffer, unsigned size) {
    return static_cast<ZipWriter*>(context)->read(buffer, size);
}

unsigned ZipWriter::flushOutput(void* context, const unsigned char* buffer, unsigned* count) {
    ZipWriter& w = *static_cast<ZipWriter*>(context);
    if (w.outputFailed_ || !w.fits(w.output_ + *count) ||
        !writeAll(w.fd_, reinterpret_cast<const char*>(buffer), *count)) {
        w.outputFailed_ = true;
        return 0;
    }
    w.output_ += *count;
    return *count;
}

ZipResult ZipWriter::store(Entry& entry) {
    for (;;) {
        const int n = read(buffer_, kBufferSize);
        if (n <= 0) break;
        if (!fits(output_ + static_cast<unsigned>(n)) ||
            !writeAll(fd_, reinterpret_cast<const char*>(buffer_), static_cast<size_t>(n))) {
            return ZR_SIZE_MISMATCH;
        }
        output_ += static_cast<unsigned>(n);
    }
    (void)entry;
    return ZR_OK;
}

ZipResult ZipWriter::deflate(Entry& entry) {
    if (!deflate_) deflate_ = DeflateCreate();
    if (!deflate_) return ZR_DEFLATE_FAILED;
    DeflateBind(deflate_, readSource, flushOutput, this, buffer_, kBufferSize);
    kelto_ct_init(deflate_);
    kelto_lm_init(deflate_, 8, &entry.flags);
    deflate_lazy(deflate_);
    return DeflateError(deflate_) || outputFailed_ ? ZR_DEFLATE_FAILED : ZR_OK;
}

ZipResult ZipWriter::Add(const char* storedName, const char* sourcePath, bool folder) {
    if (!storedName || !*storedName) return ZR_BAD_ARGUMENT;
    std::string name = storedName;
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    if (folder && name.back() != '/') name += '/';
    if (name.size() > 259 || escapes(name)) return ZR_BAD_ARGUMENT;
    if (entries_.size() >= kMaxEntries) return ZR_WRITE_FAILED;

    Entry entry;
    entry.name = name;
    entry.method = folder || HasStoredSuffix(name.c_str()) ? 0 : 8;
    uint32_t declared = 0;
    if (folder) {
        entry.attributes = kFolderAttributes;
        const time_t now = std::time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        // Mode 0 takes the calendar fields as they are: the local time written as if it were UTC.
        entry.dosDateTime = ZipDosDateTimeFromFileTime(timegm(&local), 0);
        entry.lastWrite = entry.lastAccess = entry.creation = static_cast<uint32_t>(now);
    } else {
        // Without O_NONBLOCK a named pipe would hold the open until a writer comes; it is refused below.
        source_ = ::open(sourcePath ? sourcePath : "", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (source_ < 0) return ZR_CANNOT_OPEN;
        // Another process writing the file holds a write lock that refuses this read lock.
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        struct stat info;
        if (::fcntl(source_, F_OFD_SETLK, &lock) != 0 || ::fstat(source_, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(source_);
            source_ = -1;
            return ZR_CANNOT_OPEN;
        }
        const bool readOnly = (info.st_mode & S_IWUSR) == 0;
        bool program = false;
        if (info.st_size > 40) {
            unsigned char magic[4] = {};
            if (::pread(source_, magic, sizeof magic, 0) == 4) {
                program = std::memcmp(magic, "\x7f" "ELF", 4) == 0 || std::memcmp(magic, "MZ", 2) == 0 ||
                          std::memcmp(magic, "#!", 2) == 0;
            }
        }
        entry.attributes = 0x80000000u | 0x01000000u | (readOnly ? 0 : 0x00800000u) | (program ? 0x00400000u : 0) |
                           (readOnly ? 0x01u : 0) | 0x20u;
        declared = static_cast<uint32_t>(info.st_size);
        entry.lastWrite = static_cast<uint32_t>(info.st_mtim.tv_sec);
        entry.lastAccess = static_cast<uint32_t>(info.st_atim.tv_sec);
        entry.creation = static_cast<uint32_t>(info.st_ctim.tv_sec);
        struct statx birth {};
        if (::statx(source_, "", AT_EMPTY_PATH, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME)) {
            entry.creation = static_cast<uint32_t>(birth.stx_btime.tv_sec);
        }
        entry.dosDateTime = ZipDosDateTimeFromFileTime(info.st_mtim.tv_sec, 1);
    }
    read_ = 0;
    crc_ = 0;
    output_ = 0;
    outputFailed_ = false;
    entry.localOffset = written_;
    entry.flags = 0x0008;
    entry.crc = 0;
    entry.compressedSize = entry.method == 0 ? declared : 0;
    entry.uncompressedSize = declared;

    auto closeSource = [this] {
        if (source_ >= 0) ::close(source_);
        source_ = -1;
    };
    const Bytes first = localHeader(entry);
    if (!fits(first.size()) || !writeAll(fd_, first)) {
        closeSource();
        return ZR_WRITE_FAILED;
    }
    written_ += static_cast<uint32_t>(first.size());
    entry.flags = 0;
    ZipResult data = ZR_OK;
    if (!folder) data = entry.method == 0 ? store(entry) : deflate(entry);
    closeSource();
    written_ += static_cast<uint32_t>(output_);
    // Sizes of 4 GiB or more do not fit the headers (no ZIP64): such an entry is refused.
    if (data != ZR_OK || read_ > 0xFFFFFFFFull) return ZR_WRITE_FAILED;

    entry.crc = crc_;
    entry.compressedSize = static_cast<uint32_t>(output_);
    entry.uncompressedSize = static_cast<uint32_t>(read_);
    const Bytes final = localHeader(entry);
    if (::pwrite(fd_, final.data(), final.size(), entry.localOffset) != static_cast<ssize_t>(final.size())) {
        return ZR_WRITE_FAILED;
    }
    try {
        entries_.push_back(entry);
    } catch (...) {
        return ZR_WRITE_FAILED;
    }
    return ZR_OK;
}

ZipResult ZipWriter::Close() {
    const uint32_t start = written_;
    bool ok = true;
    for (const Entry& e : entries_) {
        const Bytes header = centralHeader(e);
        if (!fits(header.size()) || !writeAll(fd_, header)) {
            ok = false;
            break;
        }
        written_ += static_cast<uint32_t>(header.size());
    }
    if (ok) {
        Bytes end;
        wirebytes::Writer w(end);
        w.le32(kEndSignature);
        w.le16(0);
        w.le16(0);
        w.le16(static_cast<uint16_t>(entries_.size()));
        w.le16(static_cast<uint16_t>(entries_.size()));
        w.le32(written_ - start);
        w.le32(start);
        w.le16(0);
        ok = fits(end.size()) && writeAll(fd_, end);
    }
    entries_.clear();
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    return ok ? ZR_OK : ZR_WRITE_FAILED;
}

ZipHandle* ZipCreate(const char* archivePath) {
    if (!archivePath) return nullptr;
    const int fd = privatefiles::Open(archivePath, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return nullptr;
    ZipWriter* writer = new (std::nothrow) ZipWriter(fd);
    ZipHandle* handle = writer ? new (std::nothrow) ZipHandle{2, writer} : nullptr;
    if (!handle) {
        delete writer;
        if (!writer) ::close(fd);
        return nullptr;
    }
    return handle;
}

ZipResult ZipAddFile(ZipHandle* handle, const char* storedName, const char* sourcePath) {
    if (!handle || handle->kind != 2 || !handle->writer) return ZR_BAD_ARGUMENT;
    return handle->writer->Add(storedName, sourcePath, false);
}

ZipResult ZipAddFolder(ZipHandle* handle, const char* storedName) {
    if (!handle || handle->kind != 2 || !handle->writer) return ZR_BAD_ARGUMENT;
    return handle->writer->Add(storedName, nullptr, true);
}

ZipResult ZipClose(ZipHandle* handle) {
    if (!handle || handle->kind != 2 || !handle->writer) return ZR_BAD_ARGUMENT;
    const ZipResult result = handle->writer->Close();
    delete handle->writer;
    delete handle;
    return result;
}

uint32_t ZipDosDateTimeFromFileTime(time_t seconds, int mode) {
    // Mode 1: UTC eight hours later; adding the hours to the count rolls days, months and years over as the
    // calendar does.
    const time_t t = mode == 1 ? seconds + 8 * 3600 : seconds;
    struct tm c {};
    gmtime_r(&t, &c);
    const uint32_t date = ((static_cast<uint32_t>(c.tm_year + 1900 - 1980) & 0x7F) << 9) |
                          ((static_cast<uint32_t>(c.tm_mon + 1) & 0x0F) << 5) | (static_cast<uint32_t>(c.tm_mday) & 0x1F);
    const uint32_t time = ((static_cast<uint32_t>(c.tm_hour) & 0x1F) << 11) |
                          ((static_cast<uint32_t>(c.tm_min) & 0x3F) << 5) | (static_cast<uint32_t>(c.tm_sec) / 2);
    return date << 16 | time;
}

bool HasStoredSuffix(const char* name) {
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot) return false;
    for (const char* suffix : {".Z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"}) {
        if (strcasecmp(dot, suffix) == 0) return true;
    }
    return false;
}

uint32_t Crc32Update(uint32_t crc, const unsigned char* bytes, size_t count) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
