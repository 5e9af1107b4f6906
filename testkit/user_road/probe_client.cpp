// The probe's records parsed, and the socket that asks for them.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "testkit/socket_path.h"
#include "testkit/user_road.h"

namespace velkaro::testkit {

namespace {

// Turns an escape pair back into one byte. It must run after split: unescaping first would create
// tabs that split then cuts at. The four characters a, backslash, t, b become three with a real
// tab between. An unknown escape gives the character after the backslash, and a lone backslash at
// the very end is kept.
std::string unescaped(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Empty fields are kept, so a column's index does not shift: a, tab, tab, b gives "a", "" and "b".
// An empty line gives one empty field.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// stoi throws when there are no digits or the value does not fit an int; both read as 0, so one
// bad field does not cost the whole record. Text after the digits is ignored: "12px" gives 12.
int number(const std::string& s) {
    try {
        return std::stoi(s);
    } catch (...) {
        return 0;
    }
}

}  // namespace

// Without either flag the answer is nullopt, which keeps a control that has no check state apart
// from an unchecked one. The flag c wins if both are set.
std::optional<bool> UiNode::checked() const {
    if (has('c')) return true;
    if (has('u')) return false;
    return std::nullopt;
}

std::string UiNode::describe() const {
    std::ostringstream o;
    o << type << ' ' << cls;
    if (!view.empty()) o << '(' << view << ')';
    if (!name.empty()) o << " \"" << name << '"';
    o << " [" << x << ',' << y << ' ' << w << 'x' << h << "] " << flags;
    if (!text.empty()) o << " : " << text;
    return o.str();
}

// Reading stops at the line holding a lone dot. ok says that an answer was parsed, not that it
// held records: an answer of just the dot gives ok with no nodes.
UiSnapshot ParseSnapshot(const std::string& answer) {
    UiSnapshot s;
    std::istringstream in(answer);
    std::string line;
    while (std::getline(in, line)) {
        if (line == ".") break;
        const std::vector<std::string> f = split(line);
        // The columns up to f[11] are read below, so a shorter record is skipped whole; further
        // columns are ignored.
        if (f.size() < 12) continue;
        UiNode n;
        n.type = f[0];
        n.id = f[1];
        n.parent = f[2];
        n.cls = unescaped(f[3]);
        n.name = unescaped(f[4]);
        n.x = number(f[5]);
        n.y = number(f[6]);
        n.w = number(f[7]);
        n.h = number(f[8]);
        n.flags = f[9];
        n.view = unescaped(f[10]);
        n.text = unescaped(f[11]);
        s.nodes.push_back(std::move(n));
    }
    s.ok = true;
    return s;
}

// The pointer leads into this snapshot's nodes, so copy the node to keep it longer than the
// snapshot. When several nodes share a name, the first in record order is returned.
const UiNode* UiSnapshot::byName(const std::string& name) const {
    for (const UiNode& n : nodes) {
        if (n.name == name) return &n;
    }
    return nullptr;
}

const UiNode* UiSnapshot::byText(const std::string& text) const {
    for (const UiNode& n : nodes) {
        if (n.text == text) return &n;
    }
    return nullptr;
}

const UiNode* UiSnapshot::containing(const std::string& part) const {
    for (const UiNode& n : nodes) {
        if (n.text.find(part) != std::string::npos) return &n;
    }
    return nullptr;
}

const UiNode* UiSnapshot::byTypeText(const std::string& type, const std::string& text) const {
    for (const UiNode& n : nodes) {
        if (n.type == type && n.text == text) return &n;
    }
    return nullptr;
}

std::vector<const UiNode*> UiSnapshot::all(const std::function<bool(const UiNode&)>& pred) const {
    std::vector<const UiNode*> out;
    for (const UiNode& n : nodes) {
        if (pred(n)) out.push_back(&n);
    }
    return out;
}

const UiNode* UiSnapshot::byId(const std::string& id) const {
    for (const UiNode& n : nodes) {
        if (n.id == id) return &n;
    }
    return nullptr;
}

// The node is found by its address, so it must be an element of this snapshot; a copy gives null.
// A window passed in gives itself, since it is noted before the comparison.
const UiNode* UiSnapshot::windowOf(const UiNode& node) const {
    // Records come window first, then what is in it: the window is the last one before the node.
    const UiNode* window = nullptr;
    for (const UiNode& n : nodes) {
        if (n.type == "window") window = &n;
        if (&n == &node) return window;
    }
    return nullptr;
}

std::vector<const UiNode*> UiSnapshot::inWindow(const UiNode& window) const {
    std::vector<const UiNode*> out;
    bool inside = false;
    for (const UiNode& n : nodes) {
        // The flag changes at window records alone, so the nodes after a match count as inside
        // until the next window. The id is compared too, which lets a window from an earlier
        // snapshot find its records in this one.
        if (n.type == "window") inside = &n == &window || n.id == window.id;
        if (inside) out.push_back(&n);
    }
    return out;
}

std::vector<const UiNode*> UiSnapshot::windows() const {
    return all([](const UiNode& n) { return n.type == "window"; });
}

const UiNode* UiSnapshot::modal() const {
    for (const UiNode& n : nodes) {
        if (n.modal()) return &n;
    }
    return nullptr;
}

const UiNode* UiSnapshot::popup() const {
    for (const UiNode& n : nodes) {
        if (n.popup()) return &n;
    }
    return nullptr;
}

std::string UiSnapshot::dump() const {
    if (!ok) return "(the probe did not answer)\n";
    std::string out;
    for (const UiNode& n : nodes) {
        if (n.type == "window") out += "\n";
        out += (n.type == "window" ? "" : "  ") + n.describe() + "\n";
    }
    return out;
}

// One connection for one question. The answer comes back with its end marker, or as an empty
// string after any failure; a part of an answer is dropped, so callers do not parse half a
// snapshot.
std::string UiProbe::Ask(const std::string& command, const std::string& end, int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Never blocking: a program whose GUI thread does not accept fills the probe's backlog, and a blocking
    // connect would then wait past every deadline of the test.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return {};
    // A socket too deep for an address (a test's folder in a deep clone) is reached through its folder's descriptor.
    const SocketPath where(path_);
    sockaddr_un addr{};
    if (!where.address(&addr)) {
        close(fd);
        return {};
    }
    std::string answer;
    bool connected = false;
    for (;;) {
        // On a non-blocking Unix socket EAGAIN means that the backlog is full, which may pass;
        // another error, such as no listener, ends the tries at once.
        connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (connected || errno != EAGAIN || std::chrono::steady_clock::now() >= until) break;
        poll(nullptr, 0, 10);  // the backlog is full: again until the deadline
    }
    if (connected) {
        const std::string line = command + "\n";
        // MSG_NOSIGNAL turns a peer that has closed into an error here instead of a SIGPIPE that
        // would end the test.
        if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
            for (;;) {
                // With the end ".\n" the dot must stand alone on its line: a record ending in
                // "Done.\n" has an e before the dot, so reading goes on.
                if (answer.size() >= end.size() && answer.compare(answer.size() - end.size(), end.size(), end) == 0 &&
                    (answer.size() == end.size() || end[0] != '.' || answer[answer.size() - end.size() - 1] == '\n')) {
                    break;
                }
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now());
                pollfd p{fd, POLLIN, 0};
                // The time left is worked out anew for each read, so an answer that trickles in
                // cannot stretch the deadline.
                if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                    answer.clear();
                    break;
                }
                char buf[16384];
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) {
                    answer.clear();
                    break;
                }
                answer.append(buf, static_cast<size_t>(n));
            }
        }
    }
    close(fd);
    return answer;
}

UiSnapshot UiProbe::Snapshot(int ms) const {
    const std::string answer = Ask("snapshot", ".\n", ms);
    if (answer.empty()) return {};
    return ParseSnapshot(answer);
}

bool UiProbe::Ping(int ms) const { return Ask("ping", "pong\n", ms) == "pong\n"; }

std::optional<uint64_t> UiProbe::HeapInUse(int ms) const {
    const std::string answer = Ask("heap", "\n", ms);
    unsigned long long bytes = 0;
    if (std::sscanf(answer.c_str(), "heap %llu\n", &bytes) != 1) return std::nullopt;
    return static_cast<uint64_t>(bytes);
}

}  // namespace velkaro::testkit
