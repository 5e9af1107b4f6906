// A report folder made from the input (folders, files of any size and content, hard links, symbolic links inside,
// above and outside it, named pipes; names of any bytes the file system takes) is packed by ZipFolder, and the
// archive is read back with zlib: one entry per folder and regular file in walk order, nothing else, each file's
// bytes and CRC as they are on disk, local and central headers in agreement. Whether the archive may fail at all
// follows from the names: one that does not fit or would leave the extraction folder fails it.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/fuzz_scratch.h"
#include "zipfunction.h"

namespace {

namespace fs = std::filesystem;

// A broken promise: named on the way out, so that a crash report says which.
#define check(condition)                                                                    \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "zip_folder_fuzz:%d: %s does not hold\n", __LINE__, #condition); \
            __builtin_trap();                                                               \
        }                                                                                   \
    } while (0)

struct Entry {
    std::string name;  // as stored: slashes, folders ending in one
    bool folder;
    std::string bytes;
};

// The process's folder, removed at exit.
const std::string& workFolder() {
    static const velkaro::testkit::FuzzScratchFolder folder("zipfolder");
    check(!folder.path.empty());
    return folder.path;
}

std::string fileBytes(FuzzedDataProvider& in) {
    const size_t size = in.ConsumeIntegralInRange<size_t>(0, 70000);
    std::string bytes(size, '\0');
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            break;  // zeros: long matches
        case 1: {  // a short pattern from the input, repeated
            std::string unit = in.ConsumeRandomLengthString(16);
            if (unit.empty()) unit = "ELF";
            for (size_t i = 0; i < size; ++i) bytes[i] = unit[i % unit.size()];
            break;
        }
        case 2: {  // noise: stored blocks
            uint32_t state = in.ConsumeIntegral<uint32_t>() | 1;
            for (char& c : bytes) {
                state = state * 1103515245u + 12345u;
                c = static_cast<char>(state >> 24);
            }
            break;
        }
        default: {  // the input's own bytes
            const std::string raw = in.ConsumeBytesAsString(size);
            std::copy(raw.begin(), raw.end(), bytes.begin());
            break;
        }
    }
    return bytes;
}

// A name the file system takes: any bytes but the separator and NUL, never "." or "..".
std::string entryName(FuzzedDataProvider& in, size_t index) {
    std::string name = in.ConsumeRandomLengthString(48);
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\0'; }), name.end());
    if (name.empty() || name == "." || name == "..") name = "n" + std::to_string(index);
    return name;
}

void buildTree(FuzzedDataProvider& in, const std::string& root, const std::string& outside) {
    std::vector<std::string> folders{""};
    std::vector<std::string> files;
    for (size_t step = 0; step < 20 && in.remaining_bytes() > 0; ++step) {
        const std::string parent = folders[in.ConsumeIntegralInRange<size_t>(0, folders.size() - 1)];
        const std::string relative = parent + entryName(in, step);
        const std::string path = root + relative;
        switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0:
            case 1:
                if (::mkdir(path.c_str(), 0755) == 0) folders.push_back(relative + "/");
                break;
            case 2: {
                // Only as a new file: a named pipe of that name would wait for a reader, and a link would lead the
                // bytes elsewhere.
                const std::string bytes = fileBytes(in);
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
                if (fd < 0) break;
                for (size_t done = 0; done < bytes.size();) {
                    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                    check(n > 0);
                    done += static_cast<size_t>(n);
                }
                ::close(fd);
                files.push_back(relative);
                break;
            }
            case 3: {
                std::string target;
                switch (in.ConsumeIntegralInRange(0, 3)) {
                    case 0:
                        target = "..";
                        break;
                    case 1:
                        target = outside;
                        break;
                    case 2:
                        target = "missing";
                        break;
                    default:
                        target = root + (files.empty() ? folders.back() : files.back());
                        break;
                }
                (void)::symlink(target.c_str(), path.c_str());
                break;
            }
            case 4:
                if (!files.empty()) (void)::link((root + files.back()).c_str(), path.c_str());
                break;
            default:
                (void)::mkfifo(path.c_str(), 0644);
                break;
        }
    }
}

bool escapes(const std::string& name) {
    if (name[0] == '/' || (name.size() >= 2 && name[1] == ':')) return true;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0) return true;
        if (end == name.size()) return false;
        start = end + 1;
    }
}

// What the archive must hold, in walk order (names sorted as bytes in each folder), and whether every name can be
// stored (a folder's path with its separator and every stored name within 259 bytes, none leaving the folder).
bool expected(const std::string& root, const std::string& folder, std::vector<Entry>& out) {
    bool storable = (root + folder).size() <= 259;
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(root + folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string relative = folder + name;
        struct stat info;
        check(::lstat((root + relative).c_str(), &info) == 0);
        // The walker hands a folder over with its separator, and the writer turns every backslash into a slash.
        std::string stored = S_ISDIR(info.st_mode) ? relative + "/" : relative;
        std::replace(stored.begin(), stored.end(), '\\', '/');
        if (S_ISDIR(info.st_mode)) {
            storable = storable && stored.size() <= 259 && !escapes(stored);
            out.push_back({stored, true, {}});
            storable = expected(root, relative + "/", out) && storable;
        } else if (S_ISREG(info.st_mode)) {
            storable = storable && stored.size() <= 259 && !escapes(stored);
            std::ifstream file(root + relative, std::ios::binary);
            out.push_back({stored, false, std::string(std::istreambuf_iterator<char>(file), {})});
        }
    }
    return storable;
}

uint32_t get16(const std::string& s, size_t at) {
    check(at + 2 <= s.size());
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}

uint32_t get32(const std::string& s, size_t at) { return get16(s, at) | get16(s, at + 2) << 16; }

std::string inflateRaw(const std::string& in, size_t expectedSize) {
    std::string out(expectedSize + 1, '\0');
    z_stream z{};
    check(inflateInit2(&z, -15) == Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    check(rc == Z_STREAM_END && z.avail_in == 0);
    inflateEnd(&z);
    return out;
}

void readBack(const std::string& archive, const std::vector<Entry>& entries) {
    check(archive.size() >= 22);
    const size_t end = archive.size() - 22;
    check(get32(archive, end) == 0x06054B50);
    check(get16(archive, end + 8) == entries.size() && get16(archive, end + 10) == entries.size());
    const size_t directorySize = get32(archive, end + 12);
    size_t at = get32(archive, end + 16);
    check(at + directorySize == end);
    for (const Entry& e : entries) {
        check(get32(archive, at) == 0x02014B50);
        const uint32_t flags = get16(archive, at + 8), method = get16(archive, at + 10);
        const uint32_t crc = get32(archive, at + 16), packed = get32(archive, at + 20), size = get32(archive, at + 24);
        const uint32_t nameLength = get16(archive, at + 28), extraLength = get16(archive, at + 30);
        const uint32_t attributes = get32(archive, at + 38), local = get32(archive, at + 42);
        check(archive.compare(at + 46, nameLength, e.name) == 0 && nameLength == e.name.size());
        check((flags & 0x0008) == 0 && extraLength == 9);
        // The local header repeats the central one.
        check(get32(archive, local) == 0x04034B50);
        check(archive.compare(local + 6, 20, archive, at + 8, 20) == 0);
        check(get16(archive, local + 26) == nameLength && archive.compare(local + 30, nameLength, e.name) == 0);
        const size_t data = local + 30 + nameLength + get16(archive, local + 28);
        check(data + packed <= archive.size());
        const std::string stored = archive.substr(data, packed);
        if (e.folder) {
            check(method == 0 && packed == 0 && size == 0 && crc == 0 && attributes == 0x41C00010);
        } else {
            check((attributes & 0xF0000000u) == 0x80000000u);
            check(size == e.bytes.size());
            check(method == 0 ? stored == e.bytes : method == 8 && inflateRaw(stored, size) == e.bytes);
            const uLong want = crc32(0, reinterpret_cast<const Bytef*>(e.bytes.data()), static_cast<uInt>(size));
            check(crc == want);
        }
        at += 46 + nameLength + extraLength;
    }
    check(at == end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& work = workFolder();
    const std::string root = work + "/report/";
    const std::string outside = work + "/outside.txt";
    const std::string archivePath = work + "/out/report.zip";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::remove_all(work + "/out", ignored);
    check(::mkdir(root.c_str(), 0755) == 0);
    if (!fs::exists(outside)) std::ofstream(outside) << "outside the report";

    FuzzedDataProvider in(data, size);
    buildTree(in, root, outside);
    std::vector<Entry> entries;
    const bool storable = expected(root, "", entries);
    const bool packed = ZipFolder(root.c_str(), archivePath.c_str());
    check(packed == storable);
    if (packed) {
        std::ifstream file(archivePath, std::ios::binary);
        readBack(std::string(std::istreambuf_iterator<char>(file), {}), entries);
    }
    return 0;
}
