/*
 * Runs a loopback websocket server that admits only the one handshake it is told to expect and
 * records what clients send. One thread runs the libwebsockets loop, whose callbacks reach onEvent
 * through the context's user pointer and fill the lists of handshakes, open connections and
 * messages. Callers on other threads read or wait on those lists under one mutex, woken by a
 * condition variable. Closing goes the other way: a flag is set, the loop is woken, and the loop's
 * own thread does the work.
 */
#include "testkit/wslistener.h"

#include <libwebsockets.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace velkaro::testkit {

namespace {

// The buffer has one byte more than the value because lws_hdr_copy also writes a terminating NUL:
// "/chat" needs 6 bytes and is cut back to 5. An absent header and a failed copy both give an
// empty string.
std::string header(lws* wsi, enum lws_token_indexes token) {
    const int length = lws_hdr_total_length(wsi, token);
    if (length <= 0) return std::string();
    std::string value(static_cast<size_t>(length) + 1, '\0');
    const int copied = lws_hdr_copy(wsi, value.data(), length + 1, token);
    value.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return value;
}

}  // namespace

int WsListener::callback(lws* wsi, int reason, void*, void* in, size_t len) {
    auto* self = static_cast<WsListener*>(lws_context_user(lws_get_context(wsi)));
    return self ? self->onEvent(wsi, reason, in, len) : 0;
}

WsListener::WsListener(int port, Expect expect, bool paused) : expect_(std::move(expect)) {
    const char* level = std::getenv("VELKARO_LWS_LOG");
    lws_set_log_level(level ? std::atoi(level) : LLL_ERR, nullptr);
    static const auto trampoline = [](lws* wsi, enum lws_callback_reasons reason, void* user, void* in,
                                      size_t len) { return WsListener::callback(wsi, reason, user, in, len); };
    // libwebsockets keeps pointers to this table and to the name inside expect_, so both must stay
    // in place until the context is destroyed. The entry with null fields ends the list.
    protocols_ = new lws_protocols[3];
    protocols_[0] = lws_protocols{"http-only", lws_callback_http_dummy, 0, 0, 0, nullptr, 0};
    protocols_[1] = lws_protocols{expect_.protocol.c_str(), trampoline, 0, 8192, 0, nullptr, 0};
    protocols_[2] = lws_protocols{nullptr, nullptr, 0, 0, 0, nullptr, 0};

    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = port;
    info.iface = "127.0.0.1";
    info.protocols = protocols_;
    info.gid = -1;
    info.uid = -1;
    info.user = this;
    context_ = lws_create_context(&info);
    if (!context_) {
        // The destructor does not run when a constructor throws, so the table is freed here.
        delete[] protocols_;
        throw std::runtime_error("websocket listener: cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    if (!paused) resume();
}

WsListener::~WsListener() {
    // Set before the wake-up, or the loop could wake, find it still false and wait again. The
    // thread is joined before the context it uses goes.
    stop_ = true;
    lws_cancel_service(context_);
    if (thread_.joinable()) thread_.join();
    lws_context_destroy(context_);
    delete[] protocols_;
}

void WsListener::resume() {
    if (!thread_.joinable()) thread_ = std::thread([this] { serve(); });
}

void WsListener::serve() {
    while (!stop_) {
        if (lws_service(context_, 0) < 0) break;
    }
}

int WsListener::onEvent(lws* wsi, int reason, void* in, size_t len) {
    switch (reason) {
        case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION: {
            Handshake h;
            h.path = header(wsi, WSI_TOKEN_GET_URI);
            h.host = header(wsi, WSI_TOKEN_HOST);
            h.origin = header(wsi, WSI_TOKEN_ORIGIN);
            h.protocol = header(wsi, WSI_TOKEN_PROTOCOL);
            // The match is exact: a client offering "a, b" is refused where "a" is expected, and a
            // missing header matches only an expected empty string. Refused handshakes are
            // recorded too.
            h.accepted = h.path == expect_.path && h.host == expect_.host && h.origin == expect_.origin &&
                         h.protocol == expect_.protocol;
            if (!h.accepted) {
                lwsl_warn("refused handshake: path '%s' host '%s' origin '%s' protocol '%s'\n", h.path.c_str(),
                          h.host.c_str(), h.origin.c_str(), h.protocol.c_str());
            }
            std::lock_guard<std::mutex> lock(mutex_);
            handshakes_.push_back(h);
            changed_.notify_all();
            return h.accepted ? 0 : 1;
        }
        case LWS_CALLBACK_ESTABLISHED: {
            std::lock_guard<std::mutex> lock(mutex_);
            open_.push_back(wsi);
            changed_.notify_all();
            return 0;
        }
        case LWS_CALLBACK_RECEIVE: {
            std::lock_guard<std::mutex> lock(mutex_);
            std::string& part = partial_[wsi];
            part.append(static_cast<const char*>(in), len);
            // A message may come in several frames, and a frame in several callbacks; it is
            // complete only when both tests hold. The pieces are kept per connection, so two
            // clients' messages cannot mix.
            if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0) {
                if (lws_frame_is_binary(wsi)) ++binary_;
                messages_.push_back(std::move(part));
                partial_.erase(wsi);
                changed_.notify_all();
            }
            return 0;
        }
        case LWS_CALLBACK_EVENT_WAIT_CANCELLED: {
            if (!closing_) return 0;
            std::lock_guard<std::mutex> lock(mutex_);
            // Runs on the loop's thread, where libwebsockets allows a writable callback to be
            // requested; closeConnections only wakes it.
            for (lws* open : open_) lws_callback_on_writable(open);
            return 0;
        }
        case LWS_CALLBACK_SERVER_WRITEABLE:
            if (closing_) {
                lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
                return -1;
            }
            return 0;
        case LWS_CALLBACK_CLOSED: {
            std::lock_guard<std::mutex> lock(mutex_);
            open_.erase(std::remove(open_.begin(), open_.end(), wsi), open_.end());
            // Drops an unfinished message, which would otherwise be put before the data of a later
            // connection at the same address.
            partial_.erase(wsi);
            changed_.notify_all();
            return 0;
        }
        default:
            return 0;
    }
}

bool WsListener::closeConnections(int ms) {
    closing_ = true;
    lws_cancel_service(context_);
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return open_.empty(); });
}

// Counts from the listener's start, as messages are never removed: after two, wait for the next
// with 3. False on timeout.
bool WsListener::waitMessages(size_t count, int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return messages_.size() >= count; });
}

std::vector<std::string> WsListener::messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<WsListener::Handshake> WsListener::handshakes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return handshakes_;
}

int WsListener::binaryMessages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return binary_;
}

int WsListener::openConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(open_.size());
}

}  // namespace velkaro::testkit
