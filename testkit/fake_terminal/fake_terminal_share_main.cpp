// A whole fake terminal for the end-to-end demonstration, on one loopback address:
//   fake_terminal_share --address 127.0.0.2 --frames DIR --work DIR [--name NAME] [--pictures N] [--latest M]
//                       [--secrets FILE]
//                       [--ports D,H,C[,A]] [--level L] [--format F] [--fps N] [--kbps K]
//                       [--stamps FILE [--source time-code:WxH:US|full-motion:WxH:US]]
//                       [--hold-decoder FILE] [--drive] [--hold-input] [--upgrade-location URL] [--upgrade-delay-ms MS] [--sound]
//                       [--sync FILE] [--stop-answer now|never|late] [--kill-file FILE] [--no-password-error N]
//                       [--pending-polls N]
// It answers discovery, serves the session and authentication of a "3.0" terminal over HTTPS (its certificate made at
// start in the work folder), speaks the encrypted control channel (key, IV and session ids drawn at random), grants the
// sending token, takes the share and decodes every uploaded frame with libQor264Dec_lib, writing the first N pictures
// (5 by default) as PNG files (frame-000.png ...), and with --latest, past them, the newest picture whenever the
// writing is free, of which it keeps the last M files (older ones past the first N are removed): a road finds the
// pictures decoded after a step of its own however long the share ran before it. The files are written beside the
// decoding, which never waits for them. The two folders are made when missing. A certificate left in the work folder by an
// earlier run is served again, as a terminal keeps its own across restarts; --ports listens on the discovery, HTTPS and
// control ports given, and the access server's when a fourth is given (a restarted terminal is found where it was;
// without them each start takes new ports, and a client's settings must follow). Beside it, on the same address, an
// access server answers every projection code with this terminal and a temporary key it takes as the password. The
// password is VELKARO_DEMO_PASSWORD (default below); it is never printed; --secrets writes the drawn key, IV, session
// ids and temporary key to FILE, one a line, for a test that looks for them in the client's logs. --level, --format,
// --fps and --kbps change the codec information the terminal asks the share for (defaults below). --stamps writes a
// line per decoded picture to FILE: the time code of the painter's picture (time_code.h) or "-" when it shows none, the
// monotonic microseconds at which the picture came out of the decoder, the bytes of the upload it came in, the
// upload's key on the share's timeline (share_timeline.h), whose "received" and "decoding" steps the terminal notes
// when VELKARO_SHARE_TIMELINE is set, 1 for a new picture or 0 for one the same as the picture before it (a
// repeat), and the monotonic microseconds at which its upload arrived. With --source, the painter's picture, its screen and the instant its steps count from, lines
// "psnr US DB" follow for a sample of the new pictures that show a time code: their PSNR against the screen as the
// painter painted it (testkit/painted_picture.h), US the picture's decoding time. --hold-decoder keeps the uploads from the decoder while FILE exists, as a decoder
// that falls behind the share would (a test's seam). --kill-file names a file that, while it exists, tells where the
// terminal dies as one switched off does (SIGKILL to itself): "before:EVENT[:N]" when the N-th (default 1) such event
// of a session arrives, before it is answered, or "after:EVENT[:N][+MS]" once its answer is written (MS milliseconds
// later); an event is a request's ActionID or a control message id of the client (the "after" of one only for those the
// terminal program answers: 30002, 20004, 20005, 20006). It prints "killed at POINT: T" first, T the monotonic
// microseconds, so that a test measures from the moment itself. A login ends with the client's disconnect or the end of
// its control channel. --hold-input presses left Control and the right button (at 5,5) in each share the client
// asks for and never releases them, and prints "held: Control and the right button". --drive plays a terminal that
// drives the client's computer whenever it likes: at each login it
// claims a share of its own (21010, 21006) and sends input records that move the pointer to 900,600 and click there; in
// the share the client asked for it moves the pointer to 310,350; after each stop request, before it answers it, it
// starts again on its own (21006) and moves the pointer to 900,600 and clicks. Each drive ends with a conference state
// (21014: busy after the unasked ones, idle in the share) that the client shows, and a line "drove: <when>".
// --upgrade-location answers an upgrade request (30000) with version v99.0.0.1 at that download address (any text, as
// a hostile terminal writes it); --upgrade-delay-ms holds that answer back for MS milliseconds, as a terminal that
// answers long after the request, and prints "late upgrade answer sent" when it goes. --sound takes
// the sound beside the picture, as every newer terminal (one whose session answer carries a version) does: the client
// then captures the computer's sound from its first picture on; each sound upload is checked
// (testkit/terminal_sound.h), the sound is written to sound.wav in the frames folder and its tone measured. Each
// decoded picture is looked at for the painter's mark and each played packet listened to for its click
// (testkit/av_marks.h), both as of their uploads' arrival; --sync writes "mark US" and "click US" lines to FILE at each stop of a share. --stop-answer
// plays a terminal that keeps its control channel open but swallows every stop request (20006): "never" answers none
// ("stop swallowed"), "late" holds each answer (21007) back until it has taken the client's next share and sends it
// then, followed by a busy conference state ("late stop answer sent"); "now", the default, answers at once.
// --no-password-error answers a client's request to come in without the password with error N (3: a wrong password,
// though none was sent; 36: such entries forbidden) where the terminal would hold its outcome for the password.
// --pending-polls answers that many polls of a login's outcome without it first (1 by default; 0: the first poll
// has it, as a terminal that checks the password at once, for roads that log in many times). Prints
// "ports: discovery=D https=H control=C access=A" once listening, "share stopped: V video uploads, D pictures decoded"
// (counted from the start; with --sound followed by "; sound: " and the share's sound, "; in step: " with the
// offsets of the clicks from the marks when there were marks, and "; arrived: picture US, sound US" with when the
// upload of the share's first picture and its first sound packet came, CLOCK_MONOTONIC) at each stop of a share;
// an upload that comes after a share's stop and before the next share request is refused, as no share takes it,
// with "upload after the stop refused: picture|sound, Frame-No N" (the first ten); "client quit" when the client
// says it leaves (its disconnect), with --sound "sound heard: " and the share's sound once it has held a tone for a
// second, and when interrupted a summary: "uploads: ..." and, with --sound, "sound: " with all the sound received and
// its file.
#include <openssl/rand.h>
#include <png.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Qor264Dec_Api.h"
#include "fake_terminal_request.h"
#include "privatefiles/private_files.h"
#include "sarvoclient/sarvo_formats.h"
#include "share_timeline.h"
#include "testkit/av_marks.h"
#include "testkit/fake_access_server.h"
#include "testkit/fake_terminal.h"
#include "testkit/fake_terminal_control.h"
#include "testkit/fake_terminal_https.h"
#include "testkit/painted_picture.h"
#include "testkit/terminal_sound.h"
#include "testkit/time_code.h"
#include "testkit/tls_server.h"

namespace {

using namespace velkaro::testkit;
using fake_terminal::Base64;

constexpr const char* kDefaultPassword = "Velkaro-Demo-1";

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Random letters and digits: the terminal's session ids, key and IV differ on every run.
std::string RandomText(size_t n) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<unsigned char> bytes(n);
    if (RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) {
        std::fprintf(stderr, "fake_terminal_share: no random bytes\n");
        std::exit(1);
    }
    std::string out;
    for (unsigned char b : bytes) out.push_back(kAlphabet[b % (sizeof kAlphabet - 1)]);
    return out;
}

// Makes the folder (and its parents) the user's alone when missing, as the programs make theirs: what the terminal
// keeps there (the pictures of the user's screen, its keys) is the user's. One that is there must be a folder of the
// user's own, not a link, and is narrowed to the user alone. False, with the reason printed, when it cannot be used.
bool MakeFolder(const std::string& folder) {
    if (!privatefiles::MakeFolders(folder)) {
        const int error = errno;
        struct stat st {};
        const bool inTheWay = ::lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
        std::fprintf(stderr, "fake_terminal_share: cannot make the folder %s: %s\n", folder.c_str(),
                     inTheWay ? "a file of that name is in the way" : std::strerror(error));
        return false;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "fake_terminal_share: cannot use the folder %s: it is a link, not a folder of its own\n",
                     folder.c_str());
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        std::fprintf(stderr,
                     "fake_terminal_share: cannot use the folder %s: it is not yours (its owner is user %u), so "
                     "another user could read or replace what the terminal keeps there; give a folder of your own\n",
                     folder.c_str(), static_cast<unsigned>(st.st_uid));
        return false;
    }
    if (!privatefiles::Narrow(folder)) {
        std::fprintf(stderr, "fake_terminal_share: cannot make the folder %s yours alone: %s\n", folder.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

// Says which file could not be written and why (the reason of the call that just failed); the exit status to give.
int CannotWrite(const std::string& path) {
    std::fprintf(stderr, "fake_terminal_share: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
}

void PutLe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// One mouse record of the terminal's input (204 bytes, little-endian words): action 0 press, 1 release, 2 move.
std::vector<uint8_t> MouseRecord(uint32_t action, uint32_t button, uint32_t x, uint32_t y) {
    std::vector<uint8_t> r(204, 0);
    PutLe32(r, 0, 1);  // mouse
    PutLe32(r, 4, action);
    PutLe32(r, 40, x);
    PutLe32(r, 44, y);
    PutLe32(r, 48, button);
    return r;
}

// One key record: action 0 press, 1 release; the key a Linux input code (29 left Control).
std::vector<uint8_t> KeyRecord(uint32_t action, uint32_t code) {
    std::vector<uint8_t> r(204, 0);
    PutLe32(r, 0, 2);  // keyboard
    PutLe32(r, 4, action);
    PutLe32(r, 44, code);
    return r;
}

// The upgrade information: system type, version text (64 bytes), download address (256 bytes).
std::vector<uint8_t> UpgradeInfo(const std::string& location) {
    std::vector<uint8_t> v(324, 0);
    PutLe32(v, 0, 0);
    std::memcpy(&v[4], "v99.0.0.1", 9);
    std::memcpy(&v[68], location.data(), std::min<size_t>(location.size(), 255));
    return v;
}

// What the terminal asks the share for; by default H.264 Baseline, level 3.1, 640x480 (format 14), 15 frames a
// second, 4 Mbit/s.
struct CodecAsk {
    uint32_t level = 71;
    uint32_t format = 14;
    uint32_t fps = 15;
    uint32_t kbps = 4000;
};

// The terminal's codec information (80 bytes, little-endian), the data stream of the same size.
std::vector<uint8_t> CodecInfo(const CodecAsk& ask) {
    uint32_t width = 0, height = 0;
    for (const SarvoFmtPixel& row : g_astH264FmtPixel) {
        if (row.format == ask.format) {
            width = row.width;
            height = row.height;
        }
    }
    std::vector<uint8_t> v(80, 0);
    PutLe32(v, 0, 2);  // H.264
    PutLe32(v, 4, ask.level);
    PutLe32(v, 8, 64);  // Baseline
    PutLe32(v, 12, ask.format);
    PutLe32(v, 16, ask.fps);
    PutLe32(v, 20, ask.kbps);
    std::memcpy(&v[36], "1.0", 3);
    PutLe32(v, 52, width);
    PutLe32(v, 56, height);
    PutLe32(v, 60, ask.fps);
    return v;
}

uint8_t Clamp(int x) { return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x); }

// A decoded picture, copied out of the decoder: its planes, tightly packed.
struct DecodedPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
};

DecodedPicture CopyPicture(const IQOR264D_OUTARGS_S& out) {
    DecodedPicture p;
    p.width = out.iWidth;
    p.height = out.iHeight;
    const int cw = (out.iWidth + 1) / 2, ch = (out.iHeight + 1) / 2;
    p.y.resize(static_cast<size_t>(p.width) * p.height);
    p.u.resize(static_cast<size_t>(cw) * ch);
    p.v.resize(p.u.size());
    for (int row = 0; row < p.height; ++row)
        std::memcpy(&p.y[static_cast<size_t>(row) * p.width], out.pY + static_cast<size_t>(row) * out.iStride, p.width);
    for (int row = 0; row < ch; ++row) {
        std::memcpy(&p.u[static_cast<size_t>(row) * cw], out.pU + static_cast<size_t>(row) * (out.iStride / 2), cw);
        std::memcpy(&p.v[static_cast<size_t>(row) * cw], out.pV + static_cast<size_t>(row) * (out.iStride / 2), cw);
    }
    return p;
}

// BT.601 limited range, the conversion the capture applied the other way.
std::vector<uint8_t> I420ToRgb(const DecodedPicture& in) {
    const int w = in.width, h = in.height, cw = (in.width + 1) / 2;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int c = 298 * (in.y[static_cast<size_t>(y) * w + x] - 16);
            const int d = in.u[static_cast<size_t>(y / 2) * cw + x / 2] - 128;
            const int e = in.v[static_cast<size_t>(y / 2) * cw + x / 2] - 128;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = Clamp((c + 409 * e + 128) >> 8);
            p[1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
            p[2] = Clamp((c + 516 * d + 128) >> 8);
        }
    }
    return rgb;
}

// Written under another name and renamed once whole: a test reading the folder never finds half a picture.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
    const std::string part = path + ".part";
    FILE* f = privatefiles::OpenStream(part.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Changed after setjmp: kept in memory for the jump back.
    volatile bool ok = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        // Fast rather than small: a terminal that writes slowly falls behind the share.
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            png_write_row(png, const_cast<png_bytep>(&rgb[static_cast<size_t>(y) * width * 3]));
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0 || !ok) {
        std::remove(part.c_str());
        return false;
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}

void* QorMalloc(uintptr_t, uintptr_t, uint32_t size) { return std::malloc(size); }
void QorFree(uintptr_t, uintptr_t, void* block) { std::free(block); }
void QorLog(uintptr_t, uintptr_t, int32_t, const char*, ...) {}

// The painter's picture a share shows, for the PSNR of its decoded pictures: "time-code:WxH:US" or
// "full-motion:WxH:US", the screen's size and US the CLOCK_MONOTONIC µs the painter's steps count from (its
// "painting" line).
struct SourceAsk {
    bool fullMotion = false;
    int width = 0, height = 0;
    uint64_t originUs = 0;
};

bool ParseSource(const std::string& text, SourceAsk* out) {
    char kind[16] = {};
    int width = 0, height = 0, used = 0;
    unsigned long long us = 0;
    if (std::sscanf(text.c_str(), "%15[a-z-]:%dx%d:%llu%n", kind, &width, &height, &us, &used) != 4 ||
        static_cast<size_t>(used) != text.size() || width < 1 || height < 1)
        return false;
    const std::string named = kind;
    if (named != "time-code" && named != "full-motion") return false;
    *out = SourceAsk{named == "full-motion", width, height, us};
    return true;
}

// Writes the pictures it is handed as PNG files on a thread of its own (frame-000.png, frame-001.png, ..., numbered
// in the order they are written), so that the decoder never waits for a file: the first `first` pictures each, and
// past them, when latest is not 0, the newest picture whenever the thread is free (those it had no time for are
// skipped), keeping the last `latest` of those files and removing older ones.
class PictureKeeper {
public:
    PictureKeeper(std::string folder, int first, int latest)
        : folder_(std::move(folder)), first_(first), latest_(latest) {
        if (first_ > 0 || latest_ > 0) thread_ = std::thread([this] { Run(); });
    }
    ~PictureKeeper() { Finish(); }
    // Takes the picture when it is one to keep. Only while many of the first ones wait for the writing does it wait:
    // the decoded pictures would fill the memory.
    void Offer(const IQOR264D_OUTARGS_S& out) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (offered_ < first_) {
            taken_.wait(lock, [this] { return queue_.size() < kMostWaiting; });
            ++offered_;
            queue_.push_back(CopyPicture(out));
        } else if (latest_ > 0) {
            ++offered_;
            if (newest_) ++skipped_;
            newest_ = CopyPicture(out);
        } else {
            return;
        }
        wake_.notify_one();
    }
    // Writes what is left and ends the thread: the counts are whole once it returns.
    void Finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    int written() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }
    int errors() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return errors_;
    }
    int skipped() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return skipped_;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return ending_ || !queue_.empty() || newest_; });
            DecodedPicture picture;
            if (!queue_.empty()) {
                picture = std::move(queue_.front());
                queue_.pop_front();
            } else if (newest_) {
                picture = std::move(*newest_);
                newest_.reset();
            } else {
                return;
            }
            const int number = written_ + errors_;
            taken_.notify_one();
            lock.unlock();
            char name[32];
            std::snprintf(name, sizeof name, "frame-%03d.png", number);
            const bool wrote = WritePng(folder_ + "/" + name, I420ToRgb(picture), picture.width, picture.height);
            if (!wrote) std::fprintf(stderr, "fake_terminal_share: cannot write %s/%s\n", folder_.c_str(), name);
            // Past the first ones, only the newest stay.
            if (wrote && latest_ > 0 && number - latest_ >= first_) {
                std::snprintf(name, sizeof name, "frame-%03d.png", number - latest_);
                std::remove((folder_ + "/" + name).c_str());
            }
            lock.lock();
            ++(wrote ? written_ : errors_);
        }
    }

    static constexpr size_t kMostWaiting = 16;
    std::string folder_;
    int first_, latest_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, taken_;
    std::deque<DecodedPicture> queue_;
    std::optional<DecodedPicture> newest_;
    int offered_ = 0, written_ = 0, errors_ = 0, skipped_ = 0;
    bool ending_ = false;
    std::thread thread_;
};

// Decodes the uploaded access units in order and keeps pictures as PNG files (PictureKeeper).
class Pictures {
public:
    Pictures(std::string folder, int keep, int latest, FILE* stamps, const std::optional<SourceAsk>& source)
        : keeper_(std::move(folder), keep, latest), stamps_(stamps) {
        IQOR264D_INIT_PARAM_S init{0, 0, 15, QorMalloc, QorFree, QorLog};
        if (IQor264D_Create(&decoder_, &init) != QOR264D_OK) decoder_ = nullptr;
        if (stamps_ != nullptr && source) {
            meter_ = std::make_unique<PaintedPsnrSampler>(source->width, source->height, source->fullMotion,
                                                           source->originUs,
                                                           [this](uint64_t decodedUs, double db) {
                                                               std::lock_guard<std::mutex> writing(stampsLock_);
                                                               std::fprintf(stamps_, "psnr %llu %.2f\n",
                                                                            static_cast<unsigned long long>(decodedUs), db);
                                                           });
        }
    }
    ~Pictures() {
        Finish();
        if (decoder_ != nullptr) IQor264D_Delete(decoder_);
    }
    // Ends the measuring and the keeping of pictures: the stamps and the files are whole once it returns.
    void Finish() {
        meter_.reset();
        keeper_.Finish();
    }
    bool ok() const { return decoder_ != nullptr; }
    int decoded() const { return decoded_; }
    int written() const { return keeper_.written(); }
    int skipped() const { return keeper_.skipped(); }
    int errors() const { return errors_; }
    int writeErrors() const { return keeper_.errors(); }
    velkaro::testkit::MarkWatch& marks() { return marks_; }

    // One Annex-B access unit, arrived at arrivedUs: each NAL unit is handed over alone with a four-byte start code.
    void Feed(const std::string& unit, uint64_t arrivedUs) {
        arrivedUs_ = arrivedUs;
        unitBytes_ = unit.size();
        unitKey_ = velkaro_timeline::KeyOf(reinterpret_cast<const uint8_t*>(unit.data()), unit.size());
        velkaro_timeline::Note("decoding", unitKey_);
        std::vector<std::pair<size_t, size_t>> nals;  // payload start, end
        size_t i = 0, start = std::string::npos;
        const size_t n = unit.size();
        while (i + 3 <= n) {
            if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) {
                if (start != std::string::npos) {
                    size_t end = i;
                    while (end > start && unit[end - 1] == 0) --end;
                    nals.emplace_back(start, end);
                }
                i += 3;
                start = i;
            } else {
                ++i;
            }
        }
        if (start != std::string::npos && start < n) nals.emplace_back(start, n);
        for (const auto& [from, to] : nals) {
            if (to <= from) continue;
            std::vector<uint8_t> nal = {0, 0, 0, 1};
            nal.insert(nal.end(), unit.begin() + static_cast<long>(from), unit.begin() + static_cast<long>(to));
            IQOR264D_INARGS_S in{nal.data(), static_cast<int32_t>(nal.size()), 1};
            IQOR264D_OUTARGS_S out{};
            const uint32_t ret = IQor264D_Decode(decoder_, &in, &out);
            if (ret != QOR264D_OK && ret != QOR264D_ERR_NAL) ++errors_;
            if (out.iFrameReady == 1 && out.pY != nullptr && out.iWidth > 0 && out.iHeight > 0) Take(out);
        }
    }

private:
    void Take(const IQOR264D_OUTARGS_S& out) {
        ++decoded_;
        const uint64_t now = velkaro::testkit::MonotonicMicros();
        // Shown from its upload's arrival, as each sound packet plays from its own: the picture and the sound are
        // compared as the client delivered them, whatever this terminal's decoder takes (a sanitizer's build of it
        // on a busy machine takes hundreds of milliseconds).
        marks_.Picture(velkaro::testkit::ReadMark(out.pY, out.iStride, out.iWidth, out.iHeight), arrivedUs_);
        if (stamps_ != nullptr) {
            uint32_t code = 0;
            const unsigned long long key = unitKey_;
            const int fresh = repeats_.Fresh(out.pY, out.iStride, out.pU, out.pV, out.iStride / 2, out.iWidth,
                                              out.iHeight)
                                  ? 1
                                  : 0;
            std::lock_guard<std::mutex> writing(stampsLock_);
            if (velkaro::testkit::ReadTimeCode(out.pY, out.iStride, out.iWidth, out.iHeight, &code)) {
                std::fprintf(stamps_, "%u %llu %zu %llu %d %llu\n", code, static_cast<unsigned long long>(now),
                             unitBytes_, key, fresh, static_cast<unsigned long long>(arrivedUs_));
                if (meter_ && fresh != 0)
                    meter_->Offer(out.pY, out.iStride, out.pU, out.pV, out.iStride / 2, out.iWidth, out.iHeight, code,
                                  now);
            } else {
                std::fprintf(stamps_, "- %llu %zu %llu %d %llu\n", static_cast<unsigned long long>(now), unitBytes_, key,
                             fresh, static_cast<unsigned long long>(arrivedUs_));
            }
        }
        keeper_.Offer(out);
    }

    PictureKeeper keeper_;
    FILE* stamps_;
    std::mutex stampsLock_;
    std::unique_ptr<PaintedPsnrSampler> meter_;
    RepeatWatch repeats_;
    velkaro::testkit::MarkWatch marks_;
    size_t unitBytes_ = 0;
    uint64_t unitKey_ = 0;
    uint64_t arrivedUs_ = 0;
    IQOR264D_HANDLE decoder_ = nullptr;
    int decoded_ = 0;
    int errors_ = 0;
};

// The death the kill file asks for (see the top of the file). Events come from the HTTPS connections' threads, the
// control channel's receive thread and the main loop; a session request starts the count anew.
class KillPoint {
public:
    explicit KillPoint(std::string file) : file_(std::move(file)) {}

    void Seen(const std::string& event, bool answered) {
        if (file_.empty()) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (fired_) return;
        if (!answered) {
            if (event == "WEB_RequestSessionID") counts_.clear();
            ++counts_[event];
        }
        std::string text;
        {
            std::ifstream in(file_);
            if (!in || !std::getline(in, text)) return;
        }
        const Point p = Parse(text);
        if (p.event != event || p.after != answered || counts_[event] != p.nth) return;
        fired_ = true;
        if (p.delayMs <= 0) Die(text);
        std::thread([text, ms = p.delayMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            Die(text);
        }).detach();
    }

private:
    struct Point {
        bool after = false;
        std::string event;
        int nth = 1;
        int delayMs = 0;
    };
    // "before:EVENT[:N]" or "after:EVENT[:N][+MS]"; an unreadable text names no event.
    static Point Parse(const std::string& text) {
        Point p;
        const size_t colon = text.find(':');
        if (colon == std::string::npos) return p;
        const std::string when = text.substr(0, colon);
        if (when != "before" && when != "after") return p;
        p.after = when == "after";
        std::string rest = text.substr(colon + 1);
        if (const size_t plus = rest.find('+'); plus != std::string::npos) {
            p.delayMs = std::atoi(rest.c_str() + plus + 1);
            rest.resize(plus);
        }
        if (const size_t n = rest.find(':'); n != std::string::npos) {
            p.nth = std::atoi(rest.c_str() + n + 1);
            rest.resize(n);
        }
        p.event = rest;
        return p;
    }
    [[noreturn]] static void Die(const std::string& point) {
        std::printf("killed at %s: %llu\n", point.c_str(),
                    static_cast<unsigned long long>(velkaro::testkit::MonotonicMicros()));
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
        std::abort();
    }

    std::string file_;
    std::mutex mutex_;
    std::map<std::string, int> counts_;
    bool fired_ = false;
};
// The share's sound for its stop line, and how its clicks kept step with the marks when there were any.
std::string ShareSound(const velkaro::testkit::TerminalSound& sound, const std::vector<uint64_t>& marks) {
    std::string text = "; sound: " + velkaro::testkit::TerminalSound::Describe(sound.share(), sound.shareTone());
    if (marks.empty()) return text;
    const velkaro::testkit::OffsetFigures step =
        velkaro::testkit::Figures(velkaro::testkit::PairOffsets(marks, sound.clicks()));
    char figures[160];
    std::snprintf(figures, sizeof figures, "; in step: %zu marks, %d heard, offset median %.1f ms, worst %.1f ms",
                  marks.size(), step.count, step.medianMs, step.worstMs);
    return text + figures;
}

void WriteTimes(FILE* file, const char* what, const std::vector<uint64_t>& times) {
    for (const uint64_t us : times) std::fprintf(file, "%s %llu\n", what, static_cast<unsigned long long>(us));
    std::fflush(file);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: fake_terminal_share --address A --frames DIR --work DIR [--name NAME] [--pictures N] "
                 "[--latest M] [--secrets FILE] [--ports D,H,C[,A]] [--level L] [--format F] [--fps N] [--kbps K] "
                 "[--stamps FILE [--source KIND:WxH:US]] [--hold-decoder FILE] [--drive] [--hold-input] [--upgrade-location URL] [--upgrade-delay-ms MS] "
                 "[--sound] "
                 "[--sync FILE] [--stop-answer now|never|late] [--kill-file FILE] [--no-password-error N] "
                 "[--pending-polls N]\n");
    return 2;
}

// "D,H,C" or "D,H,C,A": three or four ports from 1 to 65535 (the access server's takes a free one without A).
bool ParsePorts(const std::string& text, int ports[4]) {
    int n = 0;
    char end = 0;
    const int got = std::sscanf(text.c_str(), "%d,%d,%d%n,%d%c", &ports[0], &ports[1], &ports[2], &n, &ports[3], &end);
    if (got == 3 && static_cast<size_t>(n) != text.size()) return false;
    if (got != 3 && got != 4) return false;
    if (got == 3) ports[3] = 0;
    for (int i = 0; i < got; ++i) {
        if (ports[i] < 1 || ports[i] > 65535) return false;
    }
    return true;
}

// The identity a run before this one issued into the work folder, when both its files are there.
bool Kept(const std::string& work, const std::string& name, TlsIdentity* identity) {
    std::error_code error;
    const TlsIdentity kept{work + "/" + name + ".pem", work + "/" + name + ".key"};
    if (!std::filesystem::is_regular_file(kept.certFile, error) ||
        !std::filesystem::is_regular_file(kept.keyFile, error)) {
        return false;
    }
    *identity = kept;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.2", frames, work, secrets, stamps, hold, sync, name = "Velkaro Demo Room";
    std::string upgradeLocation, killFile;
    uint32_t upgradeDelayMs = 0;
    bool drive = false, takeSound = false, holdInput = false;
    std::string stopAnswer = "now";
    int keep = 5, latest = 0;
    uint32_t noPasswordError = 0;
    int pendingPolls = FakeTerminalHttpsConfig().pendingPolls;
    int ports[4] = {0, 0, 0, 0};
    CodecAsk ask;
    std::optional<SourceAsk> source;
    auto number = [](const char* text, uint32_t* out) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (end == text || *end != '\0' || value == 0 || value > 1000000) return false;
        *out = static_cast<uint32_t>(value);
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--hold-input") {
            holdInput = true;
            continue;
        }
        if (arg == "--drive" || arg == "--sound") {
            (arg == "--drive" ? drive : takeSound) = true;
            continue;
        }
        if (i + 1 >= argc) return Usage();
        if (arg == "--address") {
            address = argv[++i];
        } else if (arg == "--frames") {
            frames = argv[++i];
        } else if (arg == "--work") {
            work = argv[++i];
        } else if (arg == "--name") {
            name = argv[++i];
        } else if (arg == "--secrets") {
            secrets = argv[++i];
        } else if (arg == "--pictures") {
            keep = std::atoi(argv[++i]);
        } else if (arg == "--latest") {
            latest = std::atoi(argv[++i]);
        } else if (arg == "--ports") {
            if (!ParsePorts(argv[++i], ports)) return Usage();
        } else if (arg == "--stamps") {
            stamps = argv[++i];
        } else if (arg == "--source") {
            SourceAsk parsed;
            if (!ParseSource(argv[++i], &parsed)) return Usage();
            source = parsed;
        } else if (arg == "--hold-decoder") {
            hold = argv[++i];
        } else if (arg == "--kill-file") {
            killFile = argv[++i];
        } else if (arg == "--upgrade-location") {
            upgradeLocation = argv[++i];
        } else if (arg == "--upgrade-delay-ms") {
            if (!number(argv[++i], &upgradeDelayMs)) return Usage();
        } else if (arg == "--sync") {
            sync = argv[++i];
        } else if (arg == "--stop-answer") {
            stopAnswer = argv[++i];
            if (stopAnswer != "now" && stopAnswer != "never" && stopAnswer != "late") return Usage();
        } else if (arg == "--no-password-error") {
            if (!number(argv[++i], &noPasswordError)) return Usage();
        } else if (arg == "--pending-polls") {
            const std::string n = argv[++i];
            const auto digit = [](char c) { return c >= '0' && c <= '9'; };
            if (n.empty() || n.size() > 2 || !std::all_of(n.begin(), n.end(), digit)) return Usage();
            pendingPolls = std::stoi(n);
        } else if (arg == "--level" || arg == "--format" || arg == "--fps" || arg == "--kbps") {
            uint32_t* field = arg == "--level" ? &ask.level : arg == "--format" ? &ask.format
                              : arg == "--fps" ? &ask.fps : &ask.kbps;
            if (!number(argv[++i], field)) return Usage();
        } else {
            return Usage();
        }
    }
    if (frames.empty() || work.empty() || keep < 0 || latest < 0) return Usage();
    if (!MakeFolder(frames) || !MakeFolder(work)) return 1;
    const char* env = std::getenv("VELKARO_DEMO_PASSWORD");
    const std::string password = env != nullptr && *env != '\0' ? env : kDefaultPassword;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // Made before the peers whose threads tell it of their events, so it outlives them.
    KillPoint killPoint(killFile);
    FILE* stampFile = nullptr;
    if (!stamps.empty() && (stampFile = privatefiles::OpenStream(stamps.c_str(), "w")) == nullptr) {
        return CannotWrite(stamps);
    }
    FILE* syncFile = nullptr;
    if (!sync.empty() && (syncFile = privatefiles::OpenStream(sync.c_str(), "w")) == nullptr) {
        return CannotWrite(sync);
    }
    Pictures pictures(frames, keep, latest, stampFile, source);
    if (!pictures.ok()) {
        std::fprintf(stderr, "fake_terminal_share: the H.264 decoder cannot start\n");
        return 1;
    }
    velkaro::testkit::TerminalSound sound(takeSound ? frames + "/sound.wav" : std::string());
    if (!sound.ok()) {
        return CannotWrite(sound.wavPath());
    }
    FakeTerminal discovery(address, static_cast<uint16_t>(ports[0]));
    if (!discovery.ok() || !discovery.addTerminal(address, name, 1)) {
        std::fprintf(stderr, "fake_terminal_share: cannot answer discovery on %s\n", address.c_str());
        return 1;
    }
    FakeTerminalHttpsConfig config;
    config.address = address;
    config.port = ports[1];
    config.version = "3.0";
    config.siteName = name;
    config.password = password;
    config.sessionId = RandomText(31);
    config.newSessionId = RandomText(31);
    config.transmitId = RandomText(31);
    config.controlId = RandomText(31);
    config.key = RandomText(32);
    config.iv = RandomText(16);
    config.serial = 1;
    config.tempKey = RandomText(12);
    config.noPasswordError = static_cast<int>(noPasswordError);
    config.pendingPolls = pendingPolls;
    if (!secrets.empty()) {
        FILE* f = privatefiles::OpenStream(secrets.c_str(), "w");
        if (f == nullptr) {
            return CannotWrite(secrets);
        }
        for (const std::string* s : {&config.sessionId, &config.newSessionId, &config.transmitId, &config.controlId,
                                     &config.key, &config.iv, &config.tempKey}) {
            std::fprintf(f, "%s\n", s->c_str());
        }
        std::fclose(f);
    }
    std::unique_ptr<TlsTestPki> pki;
    TlsIdentity identity, accessIdentity;
    try {
        if (!Kept(work, "terminal", &identity) || !Kept(work, "access", &accessIdentity)) {
            pki = std::make_unique<TlsTestPki>(work);
            identity = pki->issue("terminal", {"localhost"}, {address});
            accessIdentity = pki->issue("access", {"localhost"}, {address});
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake_terminal_share: cannot make the certificate: %s\n", e.what());
        return 1;
    }
    std::unique_ptr<FakeTerminalHttps> https;
    try {
        https = std::make_unique<FakeTerminalHttps>(identity, config);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake_terminal_share: cannot serve HTTPS on %s: %s\n", address.c_str(), e.what());
        return 1;
    }
    FakeTerminalControl control(address, static_cast<uint16_t>(ports[2]));
    if (!control.ok()) {
        std::fprintf(stderr, "fake_terminal_share: cannot listen for the control channel on %s\n", address.c_str());
        return 1;
    }
    control.setCipher(config.key, config.iv, config.serial);
    control.onClientGone([&https] { https->endLogin(); });
    https->onExchange([&killPoint](const std::string& action, bool answered) { killPoint.Seen(action, answered); });
    control.onFrame([&killPoint](const CtrlClientFrame& frame) { killPoint.Seen(std::to_string(frame.id), false); });
    std::unique_ptr<FakeAccessServer> access;
    try {
        access = std::make_unique<FakeAccessServer>(accessIdentity, address, ports[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake_terminal_share: cannot serve the access server on %s: %s\n", address.c_str(),
                     e.what());
        return 1;
    }
    access->setLookupAnswer(200, "IPAddress=" + address + "&tmpKey=" + Base64(config.tempKey) +
                                     "&resultCode=0&numRemainingAttempts=5&remainingLockTime=0");
    std::printf("ports: discovery=%u https=%d control=%u access=%d\n", discovery.port(), https->port(),
                control.port(), access->port());
    std::fflush(stdout);

    // The terminal's side of the share, answered frame by frame in arrival order. What was handled is forgotten:
    // a long run keeps no history.
    const std::vector<uint8_t> codec = CodecInfo(ask);
    size_t handledFrames = 0;
    int uploads = 0, sounds = 0, refusedSounds = 0, afterStop = 0;
    bool stopAsked = false, heardTone = false;
    // Between a share's stop and the next share request nothing of a share may come.
    bool stoppedShare = false;
    // When the share's first decoded picture and its first sound packet came (0: not yet).
    uint64_t firstPictureUs = 0, firstSoundUs = 0;
    int heldStopAnswers = 0;  // --stop-answer late: answers owed, sent once the next share was taken
    int drovenLogin = 0;  // the connection whose login was driven
    // Input records to x,y (a click there when asked), then the conference state that marks their end.
    const auto driveTo = [&](uint32_t x, uint32_t y, bool click, uint32_t busy, const char* when) {
        control.sendData(36102, MouseRecord(2, 0, x, y));
        if (click) {
            control.sendData(36102, MouseRecord(0, 1, x, y));
            control.sendData(36102, MouseRecord(1, 1, x, y));
        }
        control.sendCmd(21014, 0, busy, 0);
        std::printf("drove: %s\n", when);
        std::fflush(stdout);
    };
    // When the held-back upgrade answer is due.
    std::optional<std::chrono::steady_clock::time_point> upgradeDue;
    const auto answerControl = [&] {
        if (upgradeDue && std::chrono::steady_clock::now() >= *upgradeDue) {
            upgradeDue.reset();
            control.sendData(31000, UpgradeInfo(upgradeLocation));
            std::printf("late upgrade answer sent\n");
            std::fflush(stdout);
        }
        for (const CtrlClientFrame& frame : control.framesFrom(handledFrames)) {
            ++handledFrames;
            switch (frame.id) {
                case 20003:                                               // a heartbeat: logged in
                    if (drive && frame.connection != drovenLogin) {
                        drovenLogin = frame.connection;
                        control.sendCmd(21010, 0, 0, 0);
                        control.sendCmd(21006, 0, 0, 0);
                        driveTo(900, 600, true, 1, "unasked at login");
                    }
                    break;
                case 30000:                                               // upgrade information asked
                    if (upgradeLocation.empty()) break;
                    if (upgradeDelayMs == 0) {
                        control.sendData(31000, UpgradeInfo(upgradeLocation));
                    } else {
                        upgradeDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(upgradeDelayMs);
                    }
                    break;
                case 30002: control.sendCmd(31002, 0, 0, 0); break;       // token granted
                case 20004: control.sendData(21004, codec); break;        // capabilities: the codec to use
                case 20005:                                               // share request: taken
                    stoppedShare = false;
                    sound.NewRun(true);
                    heardTone = false;
                    firstPictureUs = firstSoundUs = 0;
                    pictures.marks().Clear();
                    control.sendCmd(21010, 0, 0, 0);
                    control.sendCmd(21006, 0, 0, 0);
                    if (drive) driveTo(310, 350, false, 0, "in the share");
                    if (holdInput) {
                        // Pressed in the share and never released: the client lets go of them at its end.
                        control.sendData(36102, MouseRecord(2, 0, 5, 5));
                        control.sendData(36102, KeyRecord(0, 29));
                        control.sendData(36102, MouseRecord(0, 2, 5, 5));
                        std::printf("held: Control and the right button\n");
                        std::fflush(stdout);
                    }
                    if (heldStopAnswers > 0) {
                        // The earlier stop's answer, inside the share the client asked for since.
                        for (; heldStopAnswers > 0; --heldStopAnswers) control.sendCmd(21007, 0, 0, 0);
                        // A conference state behind it: once the client shows it, it has taken the answer.
                        control.sendCmd(21014, 0, 1, 0);
                        std::printf("late stop answer sent\n");
                        std::fflush(stdout);
                    }
                    break;
                case 20001:                                               // the client quits
                    std::printf("client quit\n");
                    std::fflush(stdout);
                    break;
                case 20006:                                               // stop share: stopped
                    if (drive) {
                        control.sendCmd(21006, 0, 0, 0);
                        driveTo(900, 600, true, 1, "unasked after the stop");
                    }
                    if (stopAnswer == "now") {
                        control.sendCmd(21007, 0, 0, 0);
                    } else {
                        if (stopAnswer == "late") ++heldStopAnswers;
                        std::printf("stop swallowed\n");
                        std::fflush(stdout);
                    }
                    stopAsked = true;
                    break;
                default: continue;
            }
            killPoint.Seen(std::to_string(frame.id), true);
        }
    };
    while (g_stop == 0) {
        answerControl();
        // The uploads there now are all the share sent before its stop.
        const bool stopped = stopAsked;
        stopAsked = false;
        // Woken by an upload at once, so that a picture is decoded as soon as it arrives.
        if (!stopped && !https->waitUploads(1, 20)) continue;
        for (const FakeTerminalHttps::Upload& upload : https->takeUploads()) {
            // A share request sent before it opens the next share: the control channel may bring it a moment after
            // the upload came on its own connection.
            for (int waited = 0; stoppedShare && waited < 1000 && g_stop == 0; waited += 20) {
                answerControl();
                if (stoppedShare) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (stoppedShare) {
                // Refused: the share it belongs to has stopped.
                if (++afterStop <= 10) {
                    std::printf("upload after the stop refused: %s, Frame-No %s\n", upload.sound ? "sound" : "picture",
                                upload.request.header("Frame-No").c_str());
                    std::fflush(stdout);
                }
                continue;
            }
            if (upload.sound) {
                ++sounds;
                const std::string why = takeSound ? sound.Take(upload.request, upload.arrivedUs) : std::string();
                if (takeSound && why.empty() && firstSoundUs == 0) firstSoundUs = upload.arrivedUs;
                // The first few are told; the counts tell the rest.
                if (!why.empty() && ++refusedSounds <= 10) {
                    std::printf("sound upload refused: %s\n", why.c_str());
                    std::fflush(stdout);
                }
                // Told once a share, when its sound has held a tone for a second.
                if (takeSound && !heardTone && sound.shareTone().seconds >= 1.0) {
                    heardTone = true;
                    std::printf("sound heard: %s\n",
                                velkaro::testkit::TerminalSound::Describe(sound.share(), sound.shareTone()).c_str());
                    std::fflush(stdout);
                }
            } else {
                ++uploads;
                if (velkaro_timeline::On()) {
                    velkaro_timeline::NoteAt("received",
                                             velkaro_timeline::KeyOf(
                                                 reinterpret_cast<const uint8_t*>(upload.request.body.data()),
                                                 upload.request.body.size()),
                                             upload.arrivedUs);
                }
                while (!hold.empty() && std::filesystem::exists(hold) && g_stop == 0) {
                    answerControl();
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                const int decodedBefore = pictures.decoded();
                pictures.Feed(upload.request.body, upload.arrivedUs);
                if (firstPictureUs == 0 && pictures.decoded() > decodedBefore) firstPictureUs = upload.arrivedUs;
            }
            // Answered between two pictures, as a terminal's control channel never waits on its decoder: a decoder
            // slower than the share would hold a stop's answer back by the whole backlog.
            answerControl();
        }
        if (stopped) {
            std::string heard = takeSound ? ShareSound(sound, pictures.marks().marks()) : std::string();
            if (takeSound) {
                char arrived[96];
                std::snprintf(arrived, sizeof arrived, "; arrived: picture %llu, sound %llu",
                              static_cast<unsigned long long>(firstPictureUs), static_cast<unsigned long long>(firstSoundUs));
                heard += arrived;
            }
            if (syncFile != nullptr) {
                WriteTimes(syncFile, "mark", pictures.marks().marks());
                WriteTimes(syncFile, "click", sound.clicks());
            }
            // What came after the stop belongs to no share.
            if (takeSound) sound.NewRun(false);
            std::printf("share stopped: %d video uploads, %d pictures decoded%s\n", uploads, pictures.decoded(),
                        heard.c_str());
            std::fflush(stdout);
            stoppedShare = true;
        }
    }
    pictures.Finish();
    if (stampFile != nullptr && std::fclose(stampFile) != 0) {
        return CannotWrite(stamps);
    }
    if (syncFile != nullptr && std::fclose(syncFile) != 0) {
        return CannotWrite(sync);
    }
    std::printf("uploads: %d video, %d sound; pictures decoded: %d, written: %d; decode errors: %d; "
                "write errors: %d; passed over while writing: %d; refused after a stop: %d\n",
                uploads, sounds, pictures.decoded(), pictures.written(), pictures.errors(), pictures.writeErrors(),
                pictures.skipped(), afterStop);
    if (takeSound) {
        const bool written = sound.Flush();
        std::printf("sound: %s; file %s%s\n",
                    velkaro::testkit::TerminalSound::Describe(sound.total(), sound.tone()).c_str(),
                    sound.wavPath().c_str(), written ? "" : " (could not be written)");
        if (!written) return 1;
    }
    return 0;
}
