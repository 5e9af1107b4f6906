// Our deflate at level 8 against zlib at level 8 (raw, window bits -15, memory level 8) on a seeded corpus: log
// text, a report XML, a 1920x1080 desktop-like BMP, random bytes and a shared library of the build. Prints each
// case and then "ratio vs zlib: R" (our throughput over zlib's, geometric mean) and "size vs zlib: S" (our bytes
// over zlib's, all cases together). Not run by CTest.
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "deflate.h"

namespace {

struct Io {
    const std::string* in;
    size_t at = 0;
    size_t out = 0;
};

int readInput(void* context, unsigned char* buffer, unsigned size) {
    Io& io = *static_cast<Io*>(context);
    const size_t n = std::min<size_t>(size, io.in->size() - io.at);
    std::memcpy(buffer, io.in->data() + io.at, n);
    io.at += n;
    return static_cast<int>(n);
}

unsigned countOutput(void* context, const unsigned char*, unsigned* count) {
    static_cast<Io*>(context)->out += *count;
    return *count;
}

size_t ours(DeflateState* state, const std::string& input) {
    Io io{&input};
    unsigned char buffer[16384];
    DeflateBind(state, readInput, countOutput, &io, buffer, sizeof buffer);
    kelto_ct_init(state);
    kelto_lm_init(state, 8, nullptr);
    deflate_lazy(state);
    return io.out;
}

size_t zlib(const std::string& input, std::string& scratch) {
    z_stream z{};
    deflateInit2(&z, 8, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    scratch.resize(deflateBound(&z, input.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = reinterpret_cast<Bytef*>(scratch.data());
    z.avail_out = static_cast<uInt>(scratch.size());
    deflate(&z, Z_FINISH);
    const size_t size = scratch.size() - z.avail_out;
    deflateEnd(&z);
    return size;
}

template <class F>
double bestSeconds(F f) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

std::string logText(std::mt19937& rng) {
    const char* words[] = {"connect", "terminal", "share", "screen", "error", "session", "ok", "192.168.1.20",
                           "[INFO]", "[WARN]", "frame", "sent", "bytes", "retry"};
    std::string out;
    while (out.size() < (4u << 20)) {
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "2026-12-17 10:%02u:%02u.%03u ", static_cast<unsigned>(rng() % 60),
                      static_cast<unsigned>(rng() % 60), static_cast<unsigned>(rng() % 1000));
        out += stamp;
        for (int w = 0, n = 4 + static_cast<int>(rng() % 8); w < n; ++w) out += std::string(words[rng() % 14]) + " ";
        out += "\r\n";
    }
    return out;
}

std::string reportXml(std::mt19937& rng) {
    std::string out = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Report>\r\n";
    while (out.size() < (1u << 20)) {
        out += "<File name=\"log" + std::to_string(rng() % 100) + ".txt\" size=\"" + std::to_string(rng()) +
               "\" send=\"1\"/>\r\n<Module>crashdesk.exe 1.0." + std::to_string(rng() % 999) + "</Module>\r\n";
    }
    return out + "</Report>\r\n";
}

std::string desktopBmp(std::mt19937& rng) {
    const int w = 1920;
    const int h = 1080;
    std::string out(54 + static_cast<size_t>(w) * h * 3, '\0');
    out[0] = 'B';
    out[1] = 'M';
    // Windows, a task bar and some text-like noise on a flat background.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = reinterpret_cast<unsigned char*>(&out[54 + (static_cast<size_t>(y) * w + x) * 3]);
            unsigned char r = 30, g = 90, b = 160;
            if (y > h - 40) r = g = b = 40;
            if (x > 200 && x < 1100 && y > 150 && y < 800) r = g = b = 240;
            if (x > 220 && x < 1080 && y > 200 && y < 780 && (y % 18) < 10 && (rng() % 5) == 0) r = g = b = 20;
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
    return out;
}

}  // namespace

int main() {
    std::mt19937 rng(1234);
    struct Case {
        const char* name;
        std::string data;
    };
    std::vector<Case> cases;
    cases.push_back({"log text", logText(rng)});
    cases.push_back({"report xml", reportXml(rng)});
    cases.push_back({"desktop bmp", desktopBmp(rng)});
    std::string noise(1u << 20, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    cases.push_back({"random bytes", noise});
    const char* build = std::getenv("VELKARO_BUILD_DIR");
    std::ifstream lib(std::string(build ? build : ".") + "/out/libbrinx.so", std::ios::binary);
    std::string library((std::istreambuf_iterator<char>(lib)), std::istreambuf_iterator<char>());
    if (!library.empty()) cases.push_back({"shared library", library});

    DeflateState* state = DeflateCreate();
    std::string scratch;
    double logRatio = 0;
    size_t ourBytes = 0;
    size_t zlibBytes = 0;
    for (const Case& c : cases) {
        size_t ourSize = 0;
        size_t zlibSize = 0;
        const double ourTime = bestSeconds([&] { ourSize = ours(state, c.data); });
        const double zlibTime = bestSeconds([&] { zlibSize = zlib(c.data, scratch); });
        std::printf("%-16s %10zu bytes  ours %9zu (%7.1f MB/s)  zlib %9zu (%7.1f MB/s)\n", c.name, c.data.size(),
                    ourSize, static_cast<double>(c.data.size()) / ourTime / 1e6, zlibSize,
                    static_cast<double>(c.data.size()) / zlibTime / 1e6);
        logRatio += std::log(zlibTime / ourTime);
        ourBytes += ourSize;
        zlibBytes += zlibSize;
    }
    DeflateDestroy(state);
    std::printf("ratio vs zlib: %.3f\n", std::exp(logRatio / static_cast<double>(cases.size())));
    std::printf("size vs zlib: %.3f\n", static_cast<double>(ourBytes) / static_cast<double>(zlibBytes));
    return 0;
}
