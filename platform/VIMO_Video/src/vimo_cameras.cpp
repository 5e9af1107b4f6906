// Cameras: the V4L2 capture devices, or a scripted list for machines without a camera (tests), and the thread
// that notices cameras coming and going.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "vimo_internal.h"

namespace vimo {

int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

namespace {

// Only when no change notification can be set up: then the watch lists the cameras this often.
constexpr auto kWatchPeriod = std::chrono::milliseconds(200);

uint32_t PixelType(uint32_t fourcc) {
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV: return VIMO_V_PIXEL_YUYV;
    case V4L2_PIX_FMT_MJPEG: return VIMO_V_PIXEL_MJPEG;
    case V4L2_PIX_FMT_NV12: return VIMO_V_PIXEL_NV12;
    case V4L2_PIX_FMT_YUV420: return VIMO_V_PIXEL_I420;
    default: return VIMO_V_PIXEL_OTHER;
    }
}

// The fastest discrete frame rate of one size (whole frames per second), 0 when the device names none.
uint32_t MaxFrameRate(int fd, uint32_t fourcc, uint32_t width, uint32_t height) {
    uint32_t best = 0;
    v4l2_frmivalenum ival{};
    ival.pixel_format = fourcc;
    ival.width = width;
    ival.height = height;
    for (ival.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &ival) == 0; ++ival.index) {
        const v4l2_fract& f = ival.type == V4L2_FRMIVAL_TYPE_DISCRETE ? ival.discrete : ival.stepwise.min;
        if (f.numerator != 0) best = std::max(best, f.denominator / f.numerator);
        if (ival.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
    }
    return best;
}

void AddSizes(int fd, uint32_t fourcc, std::vector<VIMO_V_CAMERA_CAPABILITY>& caps) {
    v4l2_frmsizeenum size{};
    size.pixel_format = fourcc;
    for (size.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        uint32_t w, h;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            w = size.discrete.width;
            h = size.discrete.height;
        } else {
            // A size range: its largest size stands for it.
            w = size.stepwise.max_width;
            h = size.stepwise.max_height;
        }
        caps.push_back({w, h, MaxFrameRate(fd, fourcc, w, h), PixelType(fourcc)});
        if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
    }
}

// A video node as found in /dev: its status time and owner change when udev sets its permissions, so a node that
// could not be opened at first is opened again then.
struct Node {
    std::string path;
    struct timespec changed {};
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    bool operator==(const Node& o) const {
        return path == o.path && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec &&
               uid == o.uid && gid == o.gid && mode == o.mode;
    }
};

std::vector<Node> VideoNodes() {
    std::vector<Node> nodes;
    DIR* dir = opendir("/dev");
    if (dir == nullptr) return nodes;
    while (dirent* entry = readdir(dir)) {
        if (strncmp(entry->d_name, "video", 5) != 0) continue;
        Node node;
        node.path = std::string("/dev/") + entry->d_name;
        struct stat st {};
        if (stat(node.path.c_str(), &st) == 0) {
            node.changed = st.st_ctim;
            node.uid = st.st_uid;
            node.gid = st.st_gid;
            node.mode = st.st_mode;
        }
        nodes.push_back(std::move(node));
    }
    closedir(dir);
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.path < b.path; });
    return nodes;
}

std::vector<Camera> V4l2Cameras(const std::vector<Node>& nodes) {
    std::vector<Camera> cameras;
    for (const auto& found : nodes) {
        const std::string& node = found.path;
        const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
            const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            if (caps & V4L2_CAP_VIDEO_CAPTURE) {
                Camera camera;
                camera.name.assign(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof(cap.card)));
                camera.unique.assign(reinterpret_cast<const char*>(cap.bus_info), strnlen(reinterpret_cast<const char*>(cap.bus_info), sizeof(cap.bus_info)));
                if (camera.unique.empty()) camera.unique = node;
                camera.node = node;
                v4l2_fmtdesc fmt{};
                fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                for (fmt.index = 0; Ioctl(fd, VIDIOC_ENUM_FMT, &fmt) == 0; ++fmt.index)
                    AddSizes(fd, fmt.pixelformat, camera.caps);
                cameras.push_back(std::move(camera));
            }
        }
        close(fd);
    }
    return cameras;
}

bool ParseCapability(const std::string& text, VIMO_V_CAMERA_CAPABILITY* cap) {
    unsigned w = 0, h = 0, fps = 0, type = VIMO_V_PIXEL_I420;
    int used = 0;
    if (sscanf(text.c_str(), "%ux%u@%u%n", &w, &h, &fps, &used) != 3) return false;
    if (text[used] == '/') {
        int more = 0;
        if (sscanf(text.c_str() + used, "/%u%n", &type, &more) != 1) return false;
        used += more;
    }
    if (static_cast<size_t>(used) != text.size()) return false;
    *cap = {w, h, fps, type};
    return true;
}

struct Watch {
    std::mutex lock;
    std::condition_variable wake;  // the stop, for a watch that could make no descriptor
    bool stop = false;
    int stopFd = -1;  // written by the stop; the running thread owns and closes it
    std::thread thread;
};

std::atomic<Watch*> g_watch{nullptr};

Watch& W() {
    static Watch* watch = [] {
        auto* made = new Watch;
        g_watch = made;
        return made;
    }();
    return *watch;
}

// Freed with the library when its thread is not running (see the engine's registries).
__attribute__((destructor)) void FreeWatchAtUnload() {
    if (!EngineIdleAtUnload()) return;
    Watch* w = g_watch.exchange(nullptr);
    if (w == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(w->lock);
        if (w->thread.joinable()) return;
    }
    delete w;
}

void Announce(const Camera& camera) {
    tagMMVENGINECAMERA record{};
    strncpy(record.acName, camera.name.c_str(), sizeof(record.acName) - 1);
    strncpy(record.acUniqueName, camera.unique.c_str(), sizeof(record.acUniqueName) - 1);
    PostMessage(VIMO_V_MSG_CAMERA_CHANGED, 0, &record);
}

// Where cameras change: the folder watched and which names in it matter.
struct Target {
    std::string folder;
    std::string name;
    bool prefix = false;  // names starting with name, else that name alone
    uint32_t mask = 0;
    bool Matches(const char* entry) const {
        return prefix ? strncmp(entry, name.c_str(), name.size()) == 0 : name == entry;
    }
};

Target WatchTarget() {
    const char* script = getenv("VIMO_VIDEO_CAMERA_SCRIPT");
    if (script == nullptr || *script == '\0')
        // udev may rename a node or set its permissions a moment after making it.
        return {"/dev", "video", true, IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO};
    // The script's folder, for that name: a test rewriting it in place or moving a new one over it.
    constexpr uint32_t kScriptMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;
    const std::string path(script);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path, false, kScriptMask};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1), false, kScriptMask};
}

// Drains the notifications; true when one may have changed the cameras. Sets lost when the watch itself went
// (its folder removed or unmounted).
bool DrainNotifications(int fd, const Target& target, bool* lost) {
    alignas(inotify_event) char buffer[4096];
    bool relevant = false;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_Q_OVERFLOW) relevant = true;
            if (event->mask & IN_IGNORED) *lost = relevant = true;
            if (event->len > 0 && target.Matches(event->name)) relevant = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return relevant;
}

void Compare(std::vector<Camera>& known) {
    std::vector<Camera> now = ListCameras();
    std::set<std::string> before, after;
    for (const auto& c : known) before.insert(c.unique);
    for (const auto& c : now) after.insert(c.unique);
    for (const auto& c : known)
        if (!after.count(c.unique)) Announce(c);
    for (const auto& c : now)
        if (!before.count(c.unique)) Announce(c);
    known = std::move(now);
}

// Sleeps until a change notification or the stop; without notifications, a period at most.
void WatchLoop(int notifyFd, int stopFd, Target target, std::vector<Camera> known) {
    pthread_setname_np(pthread_self(), "vimo-cameras");
    Watch& w = W();
    for (;;) {
        bool changed = true;
        bool failed = false;
        if (stopFd >= 0) {
            pollfd fds[2] = {{stopFd, POLLIN, 0}, {notifyFd, POLLIN, 0}};
            const int timeout = notifyFd >= 0 ? -1 : static_cast<int>(kWatchPeriod.count());
            const int r = poll(fds, notifyFd >= 0 ? 2 : 1, timeout);
            failed = r < 0 && errno != EINTR;
            if (r > 0 && notifyFd >= 0 && fds[1].revents != 0) {
                bool lost = (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
                changed = DrainNotifications(notifyFd, target, &lost) || lost;
                if (lost) {
                    close(notifyFd);
                    notifyFd = -1;
                }
            } else if (notifyFd >= 0) {
                changed = false;
            }
        }
        {
            std::unique_lock<std::mutex> hold(w.lock);
            // No descriptors, or poll itself failing: the period on the condition instead, never a busy loop.
            if (stopFd < 0 || failed) w.wake.wait_for(hold, kWatchPeriod, [&] { return w.stop; });
            if (w.stop) {
                w.stopFd = -1;
                break;
            }
        }
        if (changed || failed) Compare(known);
    }
    if (notifyFd >= 0) close(notifyFd);
    if (stopFd >= 0) close(stopFd);
}

}  // namespace

std::vector<Camera> ParseCameraScript(const std::string& text) {
    std::vector<Camera> cameras;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t a = line.find('|');
        const size_t b = a == std::string::npos ? a : line.find('|', a + 1);
        if (b == std::string::npos) continue;
        Camera camera;
        camera.name = line.substr(0, a);
        camera.unique = line.substr(a + 1, b - a - 1);
        std::istringstream list(line.substr(b + 1));
        std::string item;
        while (std::getline(list, item, ',')) {
            VIMO_V_CAMERA_CAPABILITY cap;
            if (ParseCapability(item, &cap)) camera.caps.push_back(cap);
        }
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

std::vector<Camera> ListCameras() {
    const char* script = getenv("VIMO_VIDEO_CAMERA_SCRIPT");
    if (script != nullptr && *script != '\0') {
        std::ifstream in(script);
        std::stringstream text;
        text << in.rdbuf();
        return ParseCameraScript(text.str());
    }
    // The device nodes are listed on every call (cheap); the devices are opened only when a node came, went or had
    // its permissions changed, so a listing does not open every camera again.
    static std::mutex cacheLock;
    static std::vector<Node> cachedNodes;
    static std::vector<Camera> cachedCameras;
    static bool cached = false;
    std::vector<Node> nodes = VideoNodes();
    std::lock_guard<std::mutex> hold(cacheLock);
    if (!cached || nodes != cachedNodes) {
        cachedCameras = V4l2Cameras(nodes);
        cachedNodes = std::move(nodes);
        cached = true;
    }
    return cachedCameras;
}

void CameraWatchStart() {
    Watch& w = W();
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.thread.joinable()) return;
    w.stop = false;
    Target target = WatchTarget();
    const int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int notifyFd = stopFd < 0 ? -1 : inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notifyFd >= 0 && inotify_add_watch(notifyFd, target.folder.c_str(), target.mask) < 0) {
        close(notifyFd);
        notifyFd = -1;
    }
    w.stopFd = stopFd;
    // Listed once the watch is armed: a change from here on is in this list or wakes the thread.
    std::vector<Camera> known = ListCameras();
    w.thread = std::thread(WatchLoop, notifyFd, stopFd, std::move(target), std::move(known));
}

void CameraWatchStop() {
    Watch& w = W();
    std::thread thread;
    {
        std::lock_guard<std::mutex> hold(w.lock);
        w.stop = true;
        if (w.stopFd >= 0) {
            const uint64_t one = 1;
            while (write(w.stopFd, &one, sizeof one) < 0 && errno == EINTR) {
            }
        }
        thread = std::move(w.thread);
    }
    w.wake.notify_all();
    if (thread.joinable()) thread.join();
}

}  // namespace vimo
