/*
 * Runs one G.711 call leg: it binds an RTP/RTCP socket pair, sends captured, file or looped sound,
 * and plays out what the peer sends. Open fixes codec, addresses and sockets, Start needs that
 * done and launches the threads, and Shutdown ends them. Sound going out passes from the capture
 * thread through a queue to a timed send thread; sound coming in passes from the network thread
 * through a jitter buffer to a timed play thread and on to a device thread. m_lock guards the
 * state these threads share, while captured frames, device frames, the play stream and the
 * recorder have locks of their own.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <string.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "g711.h"
#include "internal.h"

namespace callaudio {

namespace {

// Bounds the accepted payload and, with the SRTP trailer added, the buffer that SendLoop builds
// packets in.
constexpr size_t kMaxPacket = 1500;
constexpr size_t kCaptureFrames = 10;   // at most 200 ms of captured sound waits for sending
// Bounds the remote and the local loop queue alike. Like the other frame limits it counts frames,
// so 10 means 200 ms with 20 ms packets and 600 ms with 60 ms packets.
constexpr size_t kLoopFrames = 10;
constexpr size_t kJitterSamplesMax = kRate;  // at most one second of received sound waits for play-out
constexpr size_t kDeviceFrames = 10;          // at most 200 ms wait for the device
constexpr uint32_t kStarvedTicksMax = 10;     // after 200 ms without sound the buffer fills up again
constexpr int64_t kPeerSilentMs = 2000;   // after this a new peer SSRC may be learnt

// Static RTP payload types: 0 is PCMU (mu-law) and 8 is PCMA (A-law).
bool IsG711(uint8_t pt) { return pt == 0 || pt == 8; }

// Falls back to a value spread from the monotonic clock when the kernel gives no full four bytes,
// so callers need no error path.
uint32_t Random32() {
    uint32_t v = 0;
    if (getrandom(&v, sizeof(v), 0) != sizeof(v)) v = static_cast<uint32_t>(MonotonicMs() * 2654435761u);
    return v;
}

// Tries IPv4 first, then IPv6, and takes numeric addresses only, without a name lookup. The
// address family is set only after a successful parse, and len gives the size that bind and sendto
// need for that family.
bool ParseAddr(const char* text, uint16_t port, sockaddr_storage* out, socklen_t* len) {
    memset(out, 0, sizeof(*out));
    auto* v4 = reinterpret_cast<sockaddr_in*>(out);
    if (inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        *len = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
    if (inet_pton(AF_INET6, text, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        *len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// Compares the address but not the port, so a peer whose packets leave from another port than the
// one we send to still matches. Addresses of different families never match.
bool SameHost(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
    }
    return memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                  &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, 16) == 0;
}

// The wake-up time is absolute, so going back to sleep after a signal does not lengthen the wait.
void SleepUntil(const timespec& at) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

// Carries whole seconds out of tv_nsec, because clock_nanosleep refuses a value of 1000000000 or
// more. For example 990000000 ns plus 20 ms becomes one second more and 10000000 ns.
void AddMs(timespec& t, uint32_t ms) {
    t.tv_nsec += static_cast<long>(ms) * 1000000L;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

// NTP time has seconds since 1900 in the upper 32 bits and a binary fraction in the lower 32. The
// constant moves the Unix epoch of 1970 to 1900, and half a second (500000000 ns) gives the
// fraction 0x80000000. The shift fits in 64 bits because tv_nsec stays below 2^30.
uint64_t NtpNow() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t seconds = static_cast<uint64_t>(now.tv_sec) + 2208988800ull;
    const uint64_t fraction = (static_cast<uint64_t>(now.tv_nsec) << 32) / 1000000000ull;
    return (seconds << 32) | fraction;
}

// Frames the SRTP key record into a libsrtp policy; false when the suite is not one we speak.
bool SrtpPolicy(const tagMMASRTPPARAMS& p, bool send, srtp_policy_t* policy) {
    // The key pointer stays null here; the caller has to set it before it creates a session.
    memset(policy, 0, sizeof(*policy));
    if (p.ulCipherType != 1 || p.ulAuthType != 3 || p.ulCipherKeyLen != 30) return false;
    if (p.ulAuthTagLen == 10) {
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy->rtp);
    } else if (p.ulAuthTagLen == 4) {
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy->rtp);
    } else {
        return false;
    }
    // SRTCP keeps the 80-bit tag in both suites (RFC 4568 6.2.1).
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy->rtcp);
    // A wildcard SSRC lets one session serve whatever SSRC the direction carries, so a receive
    // session survives a peer that changes its SSRC.
    policy->ssrc.type = send ? ssrc_any_outbound : ssrc_any_inbound;
    // Packets may arrive up to 128 indexes behind the newest one before the replay check drops
    // them. With allow_repeat_tx at 0, libsrtp refuses to protect the same packet index twice.
    policy->window_size = 128;
    policy->allow_repeat_tx = 0;
    return true;
}

} // namespace

// Runs when the last shared owner lets go. NetLoop holds its own reference during a poll, so the
// descriptors cannot be closed and reused underneath it.
SocketPair::~SocketPair() {
    if (rtp >= 0) close(rtp);
    if (rtcp >= 0) close(rtcp);
}

// Finds a free even port for RTP with the next odd one for RTCP, or returns null. A missing or
// empty address binds to every IPv4 interface. Start port 5000 with range 20 tries 5000/5001 up to
// 5018/5019. With range 2 only an even start port can succeed, since an odd one is rounded up and
// leaves no room for the second port.
std::shared_ptr<SocketPair> BindPair(const char* addr, uint16_t startPort, uint32_t range) {
    sockaddr_storage local{};
    socklen_t len = 0;
    if (!ParseAddr(addr != nullptr && addr[0] != '\0' ? addr : "0.0.0.0", 0, &local, &len)) return nullptr;
    if (range == 0) range = 20;
    uint32_t first = startPort + (startPort & 1); // RTP takes the even port
    // Widened to 32 bits before the sum, so a start port near the top is capped at 65535 and does
    // not wrap round.
    uint32_t last = std::min<uint32_t>(uint32_t{startPort} + range - 1, 65535);
    uint32_t step = 2;
    if (startPort == 0) {
        // No port asked for: an even pair somewhere in the dynamic range, tried from a random start.
        first = 16384 + (Random32() % 24576) * 2;
        last = first + 2 * 64;
    }
    for (uint32_t port = first; port + 1 <= last && port + 1 <= 65535; port += step) {
        // A new pair for each try: when either bind fails, leaving the loop body destroys it and
        // closes both sockets.
        auto pair = std::make_shared<SocketPair>();
        // Non-blocking, because NetLoop reads until nothing is left and SendLoop sends while it
        // holds m_lock; a blocking call would stall the channel in either place.
        pair->rtp = socket(local.ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        pair->rtcp = socket(local.ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (pair->rtp < 0 || pair->rtcp < 0) return nullptr;
        sockaddr_storage a = local;
        sockaddr_storage b = local;
        if (a.ss_family == AF_INET) {
            reinterpret_cast<sockaddr_in&>(a).sin_port = htons(static_cast<uint16_t>(port));
            reinterpret_cast<sockaddr_in&>(b).sin_port = htons(static_cast<uint16_t>(port + 1));
        } else {
            reinterpret_cast<sockaddr_in6&>(a).sin6_port = htons(static_cast<uint16_t>(port));
            reinterpret_cast<sockaddr_in6&>(b).sin6_port = htons(static_cast<uint16_t>(port + 1));
        }
        if (bind(pair->rtp, reinterpret_cast<sockaddr*>(&a), len) == 0 &&
            bind(pair->rtcp, reinterpret_cast<sockaddr*>(&b), len) == 0) {
            pair->local = a;
            pair->localLen = len;
            pair->port = static_cast<uint16_t>(port);
            return pair;
        }
    }
    return nullptr;
}

// SSRC, first sequence number and first timestamp start at random values, as RTP asks. They are
// set once here, so the stream goes on with the same numbering after a stop and a new start.
Channel::Channel(uint32_t slot) : m_slot(slot) {
    m_ssrc = Random32();
    m_sequence = static_cast<uint16_t>(Random32());
    m_timestamp = Random32();
    char name[48];
    snprintf(name, sizeof(name), "kelto-audio-%08x", Random32());
    m_cname = name;
}

// The threads must be joined before the members go, since destroying a joinable std::thread ends
// the process.
Channel::~Channel() { Shutdown(); }

// Takes effect at once when sockets exist. Open chooses the value anew, so one set before Open
// does not last beyond it.
void Channel::ApplyDscp(uint32_t dscp) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_dscp = dscp;
    SetTos();
}

// Caller holds m_lock. The DSCP fills the upper six bits of the TOS or traffic class byte, so 46
// is written as 184; the lower two bits belong to ECN and stay 0.
void Channel::SetTos() {
    if (!m_pair) return;
    const int tos = static_cast<int>((m_dscp & 0x3F) << 2);
    for (int fd : {m_pair->rtp, m_pair->rtcp}) {
        if (m_pair->local.ss_family == AF_INET) {
            setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof(tos));
        } else {
            setsockopt(fd, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof(tos));
        }
    }
}

// Checks the parameters and binds sockets before it takes m_lock, so an error up to there leaves
// the channel as it was. It may be called once for each direction: fields of a direction that sw
// does not name are kept.
int32_t Channel::Open(const tagMMAOPENPARAMS& params, uint32_t sw, std::shared_ptr<SocketPair> pair) {
    const bool send = (sw & MMA_SWITCH_SEND) != 0;
    const bool recv = (sw & MMA_SWITCH_RECV) != 0;
    if (!send && !recv) return MMA_ERR_PARAM;
    const tagMMACODEC& enc = params.stEncoder;
    const tagMMACODEC& dec = params.stDecoder;
    if (send && !IsG711(static_cast<uint8_t>(enc.ulPayloadType))) return MMA_ERR_CODEC;
    if (recv && !IsG711(static_cast<uint8_t>(dec.ulPayloadType))) return MMA_ERR_CODEC;
    // Needed besides the check above, which sees only the low byte: 264 is cut to 8 and would pass
    // as A-law.
    if ((send && enc.ulPayloadType > 127) || (recv && dec.ulPayloadType > 127)) return MMA_ERR_CODEC;
    // The encoder's packet time wins when sending is asked for, and 0 means 20 ms. Both directions
    // share the one result, which must be 10, 20, 30, 40, 50 or 60.
    const uint32_t ptime = (send ? enc.ulPacketTime : dec.ulPacketTime) == 0 ? 20
                                                                            : (send ? enc.ulPacketTime : dec.ulPacketTime);
    if (ptime < 10 || ptime > 60 || ptime % 10 != 0) return MMA_ERR_PARAM;

    const tagMMATRANS& t = params.stTrans;
    // One byte longer than the 40 copied, so the text ends in a zero even when the record's field
    // is full.
    char remoteText[41] = {};
    uint16_t remotePort = t.usRemoteRtpPort;
    uint16_t remoteRtcp = t.usRemoteRtcpPort;
    memcpy(remoteText, t.acRemoteAddr, 40);
    // Without a usable remote address the ICP client address takes its place. Its RTCP port is set
    // to 0, which below means the RTP port plus one.
    if (remoteText[0] == '\0' || remotePort == 0) {
        memcpy(remoteText, t.acIcpClientAddr, 40);
        remotePort = t.usIcpClientRtpPort;
        remoteRtcp = 0;
    }
    sockaddr_storage rtpAddr{}, rtcpAddr{};
    socklen_t len = 0;
    if (remoteText[0] != '\0' && remotePort != 0) {
        if (!ParseAddr(remoteText, remotePort, &rtpAddr, &len)) return MMA_ERR_PARAM;
        ParseAddr(remoteText, remoteRtcp != 0 ? remoteRtcp : static_cast<uint16_t>(remotePort + 1), &rtcpAddr, &len);
    } else if (send) {
        return MMA_ERR_PARAM; // nowhere to send to
    }
    if (!pair) {
        char localText[41] = {};
        memcpy(localText, t.acLocalAddr, 40);
        // Without a pre-opened pair the record's local port is taken as it is (an ephemeral pair for 0).
        pair = t.usLocalRtpPort == 0 ? BindPair(localText, 0, 0) : BindPair(localText, t.usLocalRtpPort, 2);
        if (!pair) return MMA_ERR_NETWORK;
    }

    std::lock_guard<std::mutex> hold(m_lock);
    // A running channel keeps its sockets and frame length; another channel's pair is not taken over.
    if ((m_sending || m_receiving) && ((m_pair && m_pair != pair) || ptime != m_ptimeMs)) return MMA_ERR_STATE;
    const void* none = nullptr;
    // Claims the pair atomically for this channel. Opening again with a pair it already owns
    // passes; one that belongs to another channel is refused.
    if (pair->user.load() != this && !pair->user.compare_exchange_strong(none, this)) return MMA_ERR_STATE;
    // Releases the old pair so that another channel may claim it. The sockets close once their
    // last owner is gone.
    if (m_pair && m_pair != pair) m_pair->user = nullptr;
    m_pair = pair;
    // len is 0 only for a receive-only open without a remote address; an address set earlier then
    // stays in force.
    if (len != 0) {
        m_remoteRtp = rtpAddr;
        m_remoteRtcp = rtcpAddr;
        m_remoteLen = len;
    }
    m_ptimeMs = ptime;
    if (send) {
        m_openSend = true;
        m_sendPt = static_cast<uint8_t>(enc.ulPayloadType);
        m_encoderWordB = enc.ulWordB;
    }
    if (recv) {
        m_openRecv = true;
        m_openDecoderPt = static_cast<uint8_t>(dec.ulPayloadType);
        m_recvPts = {m_openDecoderPt};
        m_decoderWordB = dec.ulWordB;
    }
    const tagMMADEVICE& d = params.stDevice;
    {
        // deviceLock is taken while m_lock is held. Code that needs both must keep this order or
        // risk a deadlock.
        std::lock_guard<std::mutex> devices(Config().deviceLock);
        m_captureDevice = Config().captureDevice;
        m_playbackDevice = Config().playbackDevice;
    }
    // The transport number carries the configured audio QoS: a DSCP value when it is one.
    m_dscp = t.lNumber >= 0 && t.lNumber <= 63 ? static_cast<uint32_t>(t.lNumber) : Config().dscp.load();
    // Only notes the choice and the name; the file is read in Start. strnlen guards against a name
    // that fills its whole field without a closing zero.
    m_fileInput = (d.ulOptionWord & 3) == 2 && d.acInFileName[0] != '\0';
    if (m_fileInput) m_inputFile.assign(d.acInFileName, strnlen(d.acInFileName, sizeof(d.acInFileName)));
    // Gain steps are tenths: 10 leaves the level alone and 100 multiplies by ten. Larger values
    // are capped here, whereas ModifyVolume refuses them.
    if (params.stVolume.ulChangeMask & 2) m_inGain = static_cast<float>(std::min<uint32_t>(params.stVolume.ulInGain, 100)) / 10.0f;
    if (params.stVolume.ulChangeMask & 0x2000) {
        m_outGain = static_cast<float>(std::min<uint32_t>(params.stVolume.ulOutGain, 100)) / 10.0f;
    }
    SetTos();
    CA_LOG(kLogInfo, "channel %u open switch 0x%x, send pt %u, recv pt %u, %u ms, local port %u, remote %s:%u",
           m_slot, sw, m_sendPt, m_openDecoderPt, m_ptimeMs, m_pair->port, MaskedAddr(remoteText).c_str(),
           remotePort);
    return MMA_OK;
}

// The exchange makes sure that one network thread serves both directions, however often Start
// runs. Stop leaves it running; Shutdown ends it.
void Channel::StartThreads() {
    if (!m_netRun.exchange(true)) m_netThread = std::thread(&Channel::NetLoop, this);
}

// Needs an earlier Open for each direction asked for. A direction that already runs is left alone
// and counts as success.
int32_t Channel::Start(uint32_t sw) {
    if (!Config().enabled) return MMA_ERR_STATE;
    const bool send = (sw & MMA_SWITCH_SEND) != 0;
    const bool recv = (sw & MMA_SWITCH_RECV) != 0;
    std::unique_lock<std::mutex> hold(m_lock);
    if ((send && !m_openSend) || (recv && !m_openRecv) || !m_pair) return MMA_ERR_STATE;
    if (send && !m_sending) {
        if (m_fileInput) {
            WavSound sound;
            WavRead r = ReadWav(m_inputFile, &sound);
            if (r != WavRead::kOk) {
                CA_LOG(kLogError, "input file of channel %u not usable (%d)", m_slot, static_cast<int>(r));
                return MMA_ERR_FILE;
            }
            // The whole file is converted to memory here, so the send thread does no file access
            // while it keeps time.
            m_fileSamples = ToMono8k(sound);
            m_filePos = 0;
        } else if (m_capture.Open(true, m_captureDevice, kRate, 1, m_ptimeMs) != MMA_OK) {
            return MMA_ERR_DEVICE;
        }
        // A copy for the life of this send thread. ModifyDevice may change m_fileInput while the
        // thread runs, and the new choice counts only from the next start.
        m_fileInputNow = m_fileInput;
        m_sending = true;
        // The run flag must be set before the threads exist, as their loops end as soon as they
        // see it false.
        m_sendRun = true;
        if (!m_fileInput) m_captureThread = std::thread(&Channel::CaptureLoop, this);
        m_sendThread = std::thread(&Channel::SendLoop, this);
    }
    if (recv && !m_receiving) {
        {
            // Taken inside m_lock. The device thread may hold this lock during a long write, so
            // code holding it must not wait for m_lock.
            std::lock_guard<std::mutex> stream(m_playStreamLock);
            if (m_play.Open(false, m_playbackDevice, kRate, 1, m_ptimeMs) != MMA_OK) {
                // StopSend joins the send thread, which itself needs m_lock on every tick; calling
                // Stop with the lock held would deadlock.
                hold.unlock();
                if (send) Stop(MMA_SWITCH_SEND);
                return MMA_ERR_DEVICE;
            }
        }
        // Sound left from an earlier run is dropped, and play-out waits again until the buffer has
        // filled.
        m_jitterBuffer.clear();
        m_bufferedSamples = 0;
        m_playing = false;
        m_receiving = true;
        m_playRun = true;
        m_playThread = std::thread(&Channel::PlayLoop, this);
        m_deviceThread = std::thread(&Channel::DeviceLoop, this);
    }
    StartThreads();
    CA_LOG(kLogInfo, "channel %u started switch 0x%x", m_slot, sw);
    return MMA_OK;
}

// Must be called without m_lock, because the send thread takes that lock before it can end. The
// wait lasts up to one packet time for the sender, plus the running read of the capture thread.
void Channel::StopSend() {
    m_sendRun = false;
    if (m_sendThread.joinable()) m_sendThread.join();
    if (m_captureThread.joinable()) m_captureThread.join();
    // Closed only after the join: CaptureLoop reads the stream without a lock.
    m_capture.Close();
    m_sending = false;
    std::lock_guard<std::mutex> hold(m_captureLock);
    m_captured.clear();
}

void Channel::StopRecv() {
    {
        std::lock_guard<std::mutex> hold(m_outLock);
        // Changed under m_outLock so that the device thread cannot miss it between testing its
        // wait condition and falling asleep.
        m_playRun = false;
    }
    m_outWake.notify_all();
    // Frees a ResetOutput caller, whose request will not be served once the device thread has
    // gone.
    m_resetDone.notify_all();
    if (m_playThread.joinable()) m_playThread.join();
    if (m_deviceThread.joinable()) m_deviceThread.join();
    {
        std::lock_guard<std::mutex> hold(m_outLock);
        m_outFrames.clear();
    }
    {
        std::lock_guard<std::mutex> stream(m_playStreamLock);
        m_play.Close();
    }
    m_receiving = false;
}

// Keeps the open state, the keys and the sockets, so Start can follow without a new Open.
int32_t Channel::Stop(uint32_t sw) {
    if (sw & MMA_SWITCH_SEND) StopSend();
    if (sw & MMA_SWITCH_RECV) StopRecv();
    CA_LOG(kLogInfo, "channel %u stopped switch 0x%x", m_slot, sw);
    return MMA_OK;
}

int32_t Channel::Close(uint32_t sw) {
    // Comes before m_lock is taken, since stopping joins threads that need the lock.
    Stop(sw);
    std::lock_guard<std::mutex> hold(m_lock);
    // After this Start refuses the direction until it is opened again. The socket pair stays with
    // the channel until Shutdown or until another pair replaces it.
    if (sw & MMA_SWITCH_SEND) {
        m_openSend = false;
        WipeSrtp(true);
    }
    if (sw & MMA_SWITCH_RECV) {
        m_openRecv = false;
        WipeSrtp(false);
    }
    return MMA_OK;
}

// May run more than once, as the destructor calls it again: stopped threads, a closed recorder and
// an empty pair are all accepted.
void Channel::Shutdown() {
    StopSend();
    StopRecv();
    // The join has to come before the keys and the pair are given up: on its way out NetLoop sends
    // a last RTCP report with BYE, which needs both.
    if (m_netRun.exchange(false) && m_netThread.joinable()) m_netThread.join();
    StopRecord();
    std::lock_guard<std::mutex> hold(m_lock);
    WipeSrtp(true);
    WipeSrtp(false);
    m_openSend = m_openRecv = false;
    if (m_pair) m_pair->user = nullptr;
    m_pair.reset();
}

// Caller holds m_lock, because the send and network threads use these sessions under it. A
// direction without a session is accepted.
void Channel::WipeSrtp(bool send) {
    srtp_t& session = send ? m_srtpSend : m_srtpRecv;
    // libsrtp zeroes its key material when a session is deallocated.
    if (session != nullptr) srtp_dealloc(session);
    session = nullptr;
}

int32_t Channel::SetRemote(const char* addr, uint16_t rtpPort, uint16_t rtcpPort) {
    sockaddr_storage rtpAddr{}, rtcpAddr{};
    socklen_t len = 0;
    if (rtpPort == 0 || !ParseAddr(addr, rtpPort, &rtpAddr, &len)) return MMA_ERR_PARAM;
    ParseAddr(addr, rtcpPort != 0 ? rtcpPort : static_cast<uint16_t>(rtpPort + 1), &rtcpAddr, &len);
    std::lock_guard<std::mutex> hold(m_lock);
    m_remoteRtp = rtpAddr;
    m_remoteRtcp = rtcpAddr;
    m_remoteLen = len;
    // The next packet accepted then resets the loss figures, the jitter and the buffer, even if it
    // carries the old SSRC.
    m_peerKnown = false; // a new peer starts a new stream
    CA_LOG(kLogInfo, "channel %u remote %s:%u", m_slot, MaskedAddr(addr).c_str(), rtpPort);
    return MMA_OK;
}

// Builds the new session before touching the old one, so a refused key or suite leaves the current
// protection in place.
int32_t Channel::EnableSrtp(const tagMMASRTPPARAMS& params, bool send) {
    srtp_policy_t policy;
    if (!SrtpPolicy(params, send, &policy)) return MMA_ERR_SRTP;
    uint8_t key[SRTP_MAX_KEY_LEN] = {};
    memcpy(key, params.aucKey, 30);
    policy.key = key;
    srtp_t session = nullptr;
    const srtp_err_status_t status = srtp_create(&session, &policy);
    // Wipes the stack copy of the key on success and failure alike. The empty asm statement tells
    // the compiler that the bytes are still read, otherwise it could drop the memset as a dead
    // store.
    memset(key, 0, sizeof(key));
    __asm__ __volatile__("" : : "r"(key) : "memory");
    if (status != srtp_err_status_ok) return MMA_ERR_SRTP;
    std::lock_guard<std::mutex> hold(m_lock);
    // Old and new session change places under one hold of the lock, so no packet passes between
    // them unprotected.
    WipeSrtp(send);
    (send ? m_srtpSend : m_srtpRecv) = session;
    CA_LOG(kLogInfo, "channel %u SRTP %s on, tag %u bytes", m_slot, send ? "send" : "receive", params.ulAuthTagLen);
    return MMA_OK;
}

// From here on packets of this direction are sent or accepted as plain RTP and RTCP.
int32_t Channel::DisableSrtp(bool send) {
    std::lock_guard<std::mutex> hold(m_lock);
    WipeSrtp(send);
    CA_LOG(kLogInfo, "channel %u SRTP %s off", m_slot, send ? "send" : "receive");
    return MMA_OK;
}

int32_t Channel::SetDecoders(const std::vector<uint8_t>& payloadTypes) {
    // The whole list is checked first, so a refused type changes nothing.
    for (uint8_t pt : payloadTypes) {
        if (!IsG711(pt)) return MMA_ERR_CODEC;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // The type given at Open stays accepted whatever the list holds, and an empty list leaves just
    // that one.
    m_recvPts = {m_openDecoderPt};
    m_recvPts.insert(payloadTypes.begin(), payloadTypes.end());
    return MMA_OK;
}

// Looks up the devices without m_lock, stores the names under it, and only then restarts what is
// affected. A bad index returns before anything is changed.
int32_t Channel::ModifyDevice(const tagMMADEVICE& d) {
    std::vector<SoundDevice> devices;
    std::string capture, playback;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        capture = m_captureDevice;
        playback = m_playbackDevice;
    }
    if (d.ulChangeMask & 1) {
        int32_t ret = SoundList(true, &devices);
        if (ret != MMA_OK) return ret;
        if (d.ulCaptureIndex >= devices.size()) return MMA_ERR_PARAM;
        capture = devices[d.ulCaptureIndex].name;
    }
    if (d.ulChangeMask & 0x1000) {
        int32_t ret = SoundList(false, &devices);
        if (ret != MMA_OK) return ret;
        if (d.ulPlaybackIndex >= devices.size()) return MMA_ERR_PARAM;
        playback = devices[d.ulPlaybackIndex].name;
    }
    bool restartSend = false, restartRecv = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Picking the device already in use does not interrupt the sound.
        restartSend = m_sending && capture != m_captureDevice;
        m_captureDevice = capture;
        restartRecv = m_receiving && playback != m_playbackDevice;
        m_playbackDevice = playback;
        if (d.ulChangeMask & 2) {
            // The send thread takes the new source when it starts again.
            m_inputFile.assign(d.acInFileName, strnlen(d.acInFileName, sizeof(d.acInFileName)));
            // An empty file name switches back to captured sound. Any call with this bit restarts
            // a running sender, even for the same name, which plays the file from its beginning.
            m_fileInput = !m_inputFile.empty();
            restartSend = restartSend || m_sending;
        }
    }
    if (restartSend) {
        // StopSend and Start take m_lock themselves or join threads that do, hence the block above
        // had to end first.
        StopSend();
        Start(MMA_SWITCH_SEND);
    }
    // Only the output stream is replaced. The jitter buffer and the play position stay, so
    // reception goes on without filling up again.
    if (restartRecv) ResetOutput();
    return MMA_OK;
}

int32_t Channel::ModifyVolume(const tagMMAVOLUME& v) {
    // Both values are checked before either is stored, so a refused call changes neither gain.
    if (((v.ulChangeMask & 2) && v.ulInGain > 100) || ((v.ulChangeMask & 0x2000) && v.ulOutGain > 100)) {
        return MMA_ERR_PARAM;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    if (v.ulChangeMask & 2) m_inGain = static_cast<float>(v.ulInGain) / 10.0f;
    if (v.ulChangeMask & 0x2000) m_outGain = static_cast<float>(v.ulOutGain) / 10.0f;
    return MMA_OK;
}

int32_t Channel::ResetOutput() {
    if (!m_receiving) return MMA_ERR_STATE;
    // The device thread reopens its stream between two writes. It takes the stream's lock again at once after each
    // write, so a caller waiting for that lock could wait for minutes.
    std::unique_lock<std::mutex> hold(m_outLock);
    m_resetOutput = true;
    m_outWake.notify_all();
    // Also ends when reception stops, because the device thread then returns without serving the
    // request.
    m_resetDone.wait(hold, [&] { return !m_resetOutput || !m_playRun; });
    // Still set means that the device thread ended first. Clearing it keeps the next device thread
    // from reopening its stream for an old request.
    if (m_resetOutput) {
        m_resetOutput = false;
        return MMA_ERR_STATE;
    }
    return m_resetResult;
}

int32_t Channel::StartRecord(const std::string& file, uint32_t sw) {
    if (file.empty() || (sw & (MMA_SWITCH_SEND | MMA_SWITCH_RECV)) == 0) return MMA_ERR_PARAM;
    std::lock_guard<std::mutex> hold(m_recordLock);
    if (!m_recorder.Open(file, kRate)) return MMA_ERR_FILE;
    // Decides which directions Record writes: one of them alone, or both mixed into a single
    // track.
    m_recordSwitch = sw;
    m_recordPaused = false;
    m_recordSent.clear();
    return MMA_OK;
}

int32_t Channel::StopRecord() {
    std::lock_guard<std::mutex> hold(m_recordLock);
    if (!m_recorder.IsOpen()) return MMA_OK;
    // A sent frame may still be waiting for its received partner; it is written alone so that the
    // end of the recording is not lost.
    if (!m_recordSent.empty()) m_recorder.Write(m_recordSent.data(), m_recordSent.size());
    m_recordSent.clear();
    m_recorder.Close();
    m_recordSwitch = 0;
    return MMA_OK;
}

int32_t Channel::PauseRecord(bool pause) {
    std::lock_guard<std::mutex> hold(m_recordLock);
    if (!m_recorder.IsOpen()) return MMA_ERR_STATE;
    m_recordPaused = pause;
    return MMA_OK;
}

// Called by the send thread and the play thread, with m_recordLock keeping their frames apart. It
// returns at once when no recording is open or it is paused.
void Channel::Record(const int16_t* frame, size_t count, bool sent) {
    std::lock_guard<std::mutex> hold(m_recordLock);
    if (!m_recorder.IsOpen() || m_recordPaused) return;
    const bool wantSent = (m_recordSwitch & MMA_SWITCH_SEND) != 0;
    const bool wantRecv = (m_recordSwitch & MMA_SWITCH_RECV) != 0;
    if (wantSent && wantRecv) {
        // Both directions: a sent frame waits for the next received one and the two are mixed; when nothing is
        // received the sent frames go in alone.
        if (sent) {
            // The earlier frame found no partner within one send tick, so it goes in alone before
            // the new one takes its place.
            if (!m_recordSent.empty()) m_recorder.Write(m_recordSent.data(), m_recordSent.size());
            m_recordSent.assign(frame, frame + count);
            if (!m_receiving) {
                m_recorder.Write(m_recordSent.data(), m_recordSent.size());
                m_recordSent.clear();
            }
        } else {
            std::vector<int16_t> mixed(frame, frame + count);
            for (size_t i = 0; i < count && i < m_recordSent.size(); ++i) {
                // Added as int and limited to the 16-bit range: 30000 plus 10000 gives 32767,
                // where a plain cast would wrap to a negative sample.
                mixed[i] = static_cast<int16_t>(std::clamp<int>(mixed[i] + m_recordSent[i], -32768, 32767));
            }
            m_recordSent.clear();
            m_recorder.Write(mixed.data(), mixed.size());
        }
    } else if ((sent && wantSent) || (!sent && wantRecv)) {
        m_recorder.Write(frame, count);
    }
}

void Channel::CaptureLoop() {
    std::vector<int16_t> frame(FrameSamples());
    while (m_sendRun) {
        if (!m_capture.Read(frame.data(), frame.size())) {
            CA_LOG(kLogError, "channel %u capture read failed", m_slot);
            // Ends only this thread. The send thread goes on and sends silence once the queued
            // frames are used up.
            break;
        }
        std::lock_guard<std::mutex> hold(m_captureLock);
        m_captured.push_back(frame);
        // The oldest frame goes when the sender falls behind, which limits the delay at the price
        // of a short skip.
        if (m_captured.size() > kCaptureFrames) m_captured.pop_front();
    }
}

// Paces the stream by the clock and not by the capture device, one frame per packet time. Frame
// length is read once, which holds because Open refuses a new packet time while the channel runs.
void Channel::SendLoop() {
    const uint32_t samples = FrameSamples();
    std::vector<int16_t> frame(samples);
    // srtp_protect appends its tag in place, so the buffer must have the trailer's room behind the
    // largest packet.
    uint8_t packet[kMaxPacket + SRTP_MAX_TRAILER_LEN];
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (m_sendRun) {
        // Advances from the planned time, not from the actual wake-up, so small delays do not add
        // up and a late tick is made good by the following ones.
        AddMs(next, m_ptimeMs);
        SleepUntil(next);
        if (!m_sendRun) break;
        // The frame: the remote loop, the input file or the newest captured sound; silence when none is ready.
        std::fill(frame.begin(), frame.end(), 0);
        bool loopFrame = false;
        if (m_remoteLoop) {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_loopFrames.empty()) {
                frame = m_loopFrames.front();
                // A looped frame goes out as it was received: it skips input mute, gain, level and
                // file mixing. The resize pads with zeros or cuts should its length differ.
                frame.resize(samples);
                m_loopFrames.pop_front();
                loopFrame = true;
            }
        }
        if (!loopFrame) {
            if (m_fileInputNow) {
                // The file repeats from its start when it runs out. The test for an empty file
                // also keeps the modulo below from dividing by zero.
                for (uint32_t i = 0; i < samples && !m_fileSamples.empty(); ++i) {
                    frame[i] = m_fileSamples[m_filePos];
                    m_filePos = (m_filePos + 1) % m_fileSamples.size();
                }
            } else {
                std::lock_guard<std::mutex> hold(m_captureLock);
                if (!m_captured.empty()) {
                    // Takes the oldest queued frame, which keeps the sound in order.
                    frame = m_captured.front();
                    m_captured.pop_front();
                }
            }
            float gain;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                gain = m_inGain;
            }
            // Mute, gain and level come before mixing, so files mixed in are still heard while the
            // input is muted and do not show in the input level.
            if (Config().inMute) std::fill(frame.begin(), frame.end(), 0);
            ApplyGain(frame.data(), samples, gain * Config().inScale.load());
            Config().inputLevel = PeakLevel(frame.data(), samples);
            if (m_mixing) MixChannelFiles(frame.data(), samples);
            if (m_localLoop) {
                std::lock_guard<std::mutex> hold(m_lock);
                m_localFrames.push_back(frame);
                if (m_localFrames.size() > kLoopFrames) m_localFrames.pop_front();
            }
        }
        // Recorded ahead of the packet mute below, so a recording keeps sound that is not sent to
        // the peer.
        Record(frame.data(), samples, true);

        std::lock_guard<std::mutex> hold(m_lock);
        const uint32_t timestamp = m_timestamp;
        // Moves on with each tick, even when no packet goes out, so the peer sees the pause at its
        // true length. The sequence number moves only with packets, so a pause does not look like
        // loss.
        m_timestamp += samples;
        if (m_mutePacket && !Config().emptyPackets) continue;
        if (m_mutePacket) std::fill(frame.begin(), frame.end(), 0);
        if (!m_pair || m_remoteLen == 0) continue;
        // The third argument stays true until a first packet has been sent successfully. The
        // sequence number is used up even if protecting or sending then fails.
        size_t length = WriteRtpHeader(packet, m_sendPt, m_stats.sentPackets == 0, m_sequence++, timestamp, m_ssrc);
        G711Encode(m_sendPt, frame.data(), samples, packet + length);
        // G.711 makes one byte of each sample: 20 ms at 8000 samples a second are 160 samples and
        // 160 bytes.
        length += samples;
        int size = static_cast<int>(length);
        if (m_srtpSend != nullptr && srtp_protect(m_srtpSend, packet, &size) != srtp_err_status_ok) {
            CA_LOG(kLogError, "channel %u SRTP protect failed", m_slot);
            continue;
        }
        if (sendto(m_pair->rtp, packet, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&m_remoteRtp),
                   m_remoteLen) == size) {
            ++m_stats.sentPackets;
            // Counts payload only, which is what the octet count of an RTCP sender report asks
            // for.
            m_stats.sentBytes += samples;
            if (Config().trace) CA_LOG(kLogDebug, "channel %u sent seq %u", m_slot, static_cast<uint16_t>(m_sequence - 1));
        }
    }
}

// Copies the next stretch of the timeline into frame and returns whether any received sample was
// in it. Gaps are not written, so the caller must pass a frame already filled with zeros.
bool Channel::TakePlayout(int16_t* frame, uint32_t samples) {
    // Caller holds m_lock.
    const size_t startSamples =
        std::max<size_t>(samples, size_t{Config().jitterStartMs + Config().playDelayMs} * (kRate / 1000));
    // Play-out starts once the buffer spans the start delay. With 60 ms, or 480 samples, packets
    // of 160 at timestamps 1000, 1160 and 1320 span 1320 + 160 - 1000 = 480 and play from 1000. A
    // lost packet in the middle still counts towards the span.
    if (!m_playing && !m_jitterBuffer.empty()) {
        const auto& last = *m_jitterBuffer.rbegin();
        const int64_t span = last.first + static_cast<int64_t>(last.second.size()) - m_jitterBuffer.begin()->first;
        // The minimum keeps the goal reachable: a start delay longer than the buffer may hold
        // would never be met.
        if (span >= static_cast<int64_t>(std::min(startSamples, kJitterSamplesMax))) {
            m_playing = true;
            m_playTs = m_jitterBuffer.begin()->first;
            m_starvedTicks = 0;
        }
    }
    if (!m_playing) return false;
    const int64_t end = m_playTs + samples;
    bool have = false;
    // Finds the first packet after the play position, then steps back one, since the packet before
    // may still reach into this frame. That lets packets of another length than ours be played,
    // such as 30 ms packets in 20 ms frames.
    auto it = m_jitterBuffer.upper_bound(m_playTs);
    if (it != m_jitterBuffer.begin()) --it;
    for (; it != m_jitterBuffer.end() && it->first < end; ++it) {
        const int64_t from = std::max(it->first, m_playTs);
        const int64_t to = std::min<int64_t>(it->first + static_cast<int64_t>(it->second.size()), end);
        for (int64_t t = from; t < to; ++t) frame[t - m_playTs] = it->second[static_cast<size_t>(t - it->first)];
        have = have || to > from;
    }
    // Moves on during a gap too, so a packet that comes after its time is recognised as late in
    // OnRtp.
    m_playTs = end;
    while (!m_jitterBuffer.empty()) {
        auto first = m_jitterBuffer.begin();
        // A packet used only in part stays for the next frame.
        if (first->first + static_cast<int64_t>(first->second.size()) > m_playTs) break;
        m_bufferedSamples -= first->second.size();
        m_jitterBuffer.erase(first);
    }
    // A short gap plays as silence; a long one fills the buffer up again before play-out goes on.
    m_starvedTicks = have ? 0 : m_starvedTicks + 1;
    // Packets still waiting further ahead keep play-out going through the gap until it reaches
    // them.
    if (m_jitterBuffer.empty() && m_starvedTicks > kStarvedTicksMax) m_playing = false;
    return have;
}

// Takes a frame per tick from the jitter buffer and hands it to the device thread. It does not
// write to the device itself, so a slow device cannot upset its timing.
void Channel::PlayLoop() {
    const uint32_t samples = FrameSamples();
    std::vector<int16_t> frame(samples);
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (m_playRun) {
        AddMs(next, m_ptimeMs);
        SleepUntil(next);
        if (!m_playRun) break;
        std::fill(frame.begin(), frame.end(), 0);
        bool have = false;
        float gain;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            gain = m_outGain;
            have = TakePlayout(frame.data(), samples);
            // Copied before the local loop and the output gain are applied, so the peer gets back
            // its own sound unchanged. Ticks without received sound put nothing in the queue.
            if (have && m_remoteLoop) {
                m_loopFrames.push_back(frame);
                if (m_loopFrames.size() > kLoopFrames) m_loopFrames.pop_front();
            }
            if (m_localLoop && !m_localFrames.empty()) {
                const std::vector<int16_t>& local = m_localFrames.front();
                for (size_t i = 0; i < samples && i < local.size(); ++i) {
                    frame[i] = static_cast<int16_t>(std::clamp<int>(frame[i] + local[i], -32768, 32767));
                }
                m_localFrames.pop_front();
            }
        }
        // Comes before mute and gain, so the recording does not depend on how loud the output is
        // set.
        if (have) Record(frame.data(), samples, false);
        if (Config().outMute || Config().waveoutMute) std::fill(frame.begin(), frame.end(), 0);
        ApplyGain(frame.data(), samples, gain * Config().outScale.load());
        Config().outputLevel = PeakLevel(frame.data(), samples);
        {
            std::lock_guard<std::mutex> hold(m_outLock);
            m_outFrames.push_back(frame);
            // When the device falls behind, the oldest frame is dropped so that delay cannot build
            // up.
            if (m_outFrames.size() > kDeviceFrames) m_outFrames.pop_front();
        }
        m_outWake.notify_one();
    }
}

void Channel::DeviceLoop() {
    for (;;) {
        std::vector<int16_t> frame;
        bool reset = false;
        {
            std::unique_lock<std::mutex> hold(m_outLock);
            // Once neither stop nor reset holds, this condition guarantees a frame, which the
            // front() below relies on.
            m_outWake.wait(hold, [&] { return !m_playRun || !m_outFrames.empty() || m_resetOutput; });
            if (!m_playRun) return;
            reset = m_resetOutput;
            if (!reset) {
                frame = std::move(m_outFrames.front());
                m_outFrames.pop_front();
            }
        }
        // A reset goes ahead of waiting frames; they stay queued and play on the new device.
        if (reset) {
            ReopenPlay();
            continue;
        }
        // The write happens outside m_outLock, so the play thread can go on queueing meanwhile.
        std::lock_guard<std::mutex> stream(m_playStreamLock);
        if (m_play.IsOpen() && !m_play.Write(frame.data(), frame.size())) {
            CA_LOG(kLogError, "channel %u play-back write failed", m_slot);
            // Later frames are taken from the queue and dropped while the stream is closed, until
            // ResetOutput or a new start opens it.
            m_play.Close();
        }
    }
}

// Discarded, not drained: what the old stream still holds is a few frames, and a drain would hold the move for the
// whole latency of its device.
void Channel::ReopenPlay() {
    // Runs on the device thread. It takes its three locks one after the other and never two
    // together, so it cannot deadlock with Start, which nests them.
    std::string device;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        device = m_playbackDevice;
    }
    int32_t result;
    {
        std::lock_guard<std::mutex> stream(m_playStreamLock);
        m_play.Discard();
        result = m_play.Open(false, device, kRate, 1, m_ptimeMs);
    }
    {
        std::lock_guard<std::mutex> hold(m_outLock);
        // The result is stored before the flag is cleared, both under m_outLock, so the waiting
        // ResetOutput returns the outcome of this attempt.
        m_resetResult = result;
        m_resetOutput = false;
    }
    m_resetDone.notify_all();
}

// Caller holds m_lock. Until a remote address is known, packets from any host pass.
bool Channel::FromPeer(const sockaddr_storage& from) { return m_remoteLen == 0 || SameHost(from, m_remoteRtp); }

// Caller holds m_lock. The cheap address test comes before the cryptography, and each refusal has
// its own counter. Decryption works in place, and size then holds the length without the SRTP
// trailer.
bool Channel::Admit(uint8_t* data, size_t length, const sockaddr_storage& from, bool rtcp, int* size) {
    if (!FromPeer(from)) {
        ++m_stats.droppedForeign;
        return false;
    }
    *size = static_cast<int>(length);
    if (m_srtpRecv == nullptr) return true;
    // 12 bytes are the fixed RTP header, 8 the RTCP header with its SSRC. Shorter input is refused
    // before libsrtp has to read those fields.
    if (length < (rtcp ? 8u : 12u)) {
        ++m_stats.droppedMalformed;
        return false;
    }
    const srtp_err_status_t status =
        rtcp ? srtp_unprotect_rtcp(m_srtpRecv, data, size) : srtp_unprotect(m_srtpRecv, data, size);
    if (status != srtp_err_status_ok) {
        ++m_stats.droppedAuth;
        return false;
    }
    return true;
}

void Channel::OnRtp(uint8_t* data, size_t length, const sockaddr_storage& from) {
    std::lock_guard<std::mutex> hold(m_lock);
    int size = 0;
    // While reception is stopped, packets are read from the socket and dropped without being
    // counted.
    if (!m_receiving || !Admit(data, length, from, false, &size)) return;
    RtpHeader h;
    // A payload type outside m_recvPts counts as malformed too, so the decoder sees only types
    // that were agreed.
    if (ParseRtp(data, static_cast<size_t>(size), &h) != RtpParse::kOk || m_recvPts.count(h.payloadType) == 0 ||
        h.payloadLength == 0 || h.payloadLength > kMaxPacket) {
        ++m_stats.droppedMalformed;
        return;
    }
    const int64_t now = MonotonicMs();
    // The first SSRC heard keeps the channel while its packets come. Another one is taken over
    // only after 2000 ms without an accepted packet, so two streams cannot mix in one buffer.
    if (m_peerKnown && h.ssrc != m_peerSsrc && now - m_peerLastMs < kPeerSilentMs) {
        ++m_stats.droppedForeign;
        return;
    }
    if (!m_peerKnown || h.ssrc != m_peerSsrc) {
        m_peerKnown = true;
        m_peerSsrc = h.ssrc;
        // Everything tied to the old stream's numbering starts afresh, as sequence numbers and
        // timestamps of two streams cannot be compared.
        m_baseSeq = m_maxSeq = h.sequence;
        m_cycles = 0;
        m_received = 0;
        m_expectedPrior = m_receivedPrior = 0;
        m_jitter = 0;
        m_haveTransit = false;
        m_jitterBuffer.clear();
        m_bufferedSamples = 0;
        m_haveTs = false;
        m_playing = false;
    }
    m_peerLastMs = now;
    // The highest sequence number and its wraps (RFC 3550 A.1), for the loss figures.
    const int16_t delta = static_cast<int16_t>(h.sequence - static_cast<uint16_t>(m_maxSeq));
    if (delta > 0) {
        if (h.sequence < static_cast<uint16_t>(m_maxSeq)) m_cycles += 65536;
        m_maxSeq = h.sequence;
    }
    ++m_received;
    ++m_stats.recvPackets;
    m_stats.recvBytes += static_cast<uint32_t>(h.payloadLength);
    m_lastRecvPt = h.payloadType;
    // Interarrival jitter in timestamp units (RFC 3550 A.8).
    const int64_t arrival = now * (kRate / 1000);
    const int64_t transit = arrival - static_cast<int64_t>(h.timestamp);
    if (m_haveTransit) {
        int64_t d = transit - m_lastTransit;
        if (d < 0) d = -d;
        // Packets stamped 160 units apart that arrive 25 ms, or 200 units, apart differ by 40,
        // which lifts a jitter of 0 to 2.5.
        m_jitter += (static_cast<double>(d) - m_jitter) / 16.0;
    }
    m_lastTransit = transit;
    m_haveTransit = true;
    if (Config().trace) CA_LOG(kLogDebug, "channel %u received seq %u", m_slot, h.sequence);
    // Late or duplicate: dropped and counted; the buffer never holds more than a second.
    const int64_t ext = !m_haveTs ? int64_t{h.timestamp}
                                  : m_lastExtTs + static_cast<int32_t>(h.timestamp - static_cast<uint32_t>(m_lastExtTs));
    // Timestamps are widened to 64 bits by their signed distance to the highest so far. After
    // 4294967200 a wrapped value of 64 is 160 further on and becomes 4294967360, so the map stays
    // in order.
    if (!m_haveTs || ext > m_lastExtTs) m_lastExtTs = ext;
    m_haveTs = true;
    const int64_t samples = static_cast<int64_t>(h.payloadLength);
    // Only a packet whose last sample has already been passed is late; one that overlaps the play
    // position is kept and its remainder played. It has been counted as received by now, so
    // lateness does not show as network loss.
    if ((m_playing && ext + samples <= m_playTs) || m_jitterBuffer.count(ext) != 0) {
        ++m_stats.droppedLate;
        return;
    }
    std::vector<int16_t> pcm(h.payloadLength);
    G711Decode(h.payloadType, data + h.payloadOffset, h.payloadLength, pcm.data());
    m_bufferedSamples += pcm.size();
    m_jitterBuffer.emplace(ext, std::move(pcm));
    // The oldest sound goes first, but one packet always remains, so begin() below is valid.
    while (m_bufferedSamples > kJitterSamplesMax && m_jitterBuffer.size() > 1) {
        m_bufferedSamples -= m_jitterBuffer.begin()->second.size();
        m_jitterBuffer.erase(m_jitterBuffer.begin());
        ++m_stats.droppedLate;
        // Skips the play position over the dropped sound, which would otherwise be played as
        // silence.
        if (m_playing) m_playTs = std::max(m_playTs, m_jitterBuffer.begin()->first);
    }
}

// Works without reception running, so a channel that only sends still learns loss and round trip
// from its peer.
void Channel::OnRtcp(uint8_t* data, size_t length, const sockaddr_storage& from) {
    std::lock_guard<std::mutex> hold(m_lock);
    int size = 0;
    if (!Admit(data, length, from, true, &size)) return;
    RtcpInfo info;
    if (!ParseRtcp(data, static_cast<size_t>(size), &info)) {
        ++m_stats.droppedMalformed;
        return;
    }
    // Once RTP has fixed the peer's SSRC, reports from other senders are refused; before that any
    // sender is accepted.
    if (m_peerKnown && info.senderSsrc != m_peerSsrc) {
        ++m_stats.droppedForeign;
        return;
    }
    ++m_stats.rtcpPackets;
    if (info.hasSenderReport) {
        // Kept for our next report, which sends it back along with the time passed since, so that
        // the peer can work out the round trip.
        m_lastSrMiddle = info.ntpMiddle;
        m_lastSrAtMs = MonotonicMs();
    }
    for (const RtcpReportBlock& block : info.blocks) {
        if (block.ssrc != m_ssrc) continue;
        m_peerBlock = block;
        m_havePeerBlock = true;
        // Zero means that the peer has not yet had a sender report from us, so there is nothing to
        // measure.
        if (block.lastSr != 0) {
            // Round trip = now - LSR - DLSR, in 1/65536 s (RFC 3550 6.4.1).
            const uint32_t nowMiddle = static_cast<uint32_t>(NtpNow() >> 16);
            const uint32_t rtt = nowMiddle - block.lastSr - block.delaySinceLastSr;
            // 6554 units give 100 ms. When clock steps make the difference negative, the unsigned
            // result is huge and the 60 s limit discards it, leaving the last good value.
            if (rtt < (60u << 16)) m_rttMs = static_cast<uint32_t>((uint64_t{rtt} * 1000) >> 16);
        }
    }
}

// Also closes the interval for the loss fraction: each call measures from the previous one, so an
// extra call would shorten the period that the next report covers.
void Channel::SendReport(bool bye) {
    // Caller holds m_lock.
    if (!m_pair || m_remoteLen == 0) return;
    std::vector<uint8_t> out;
    RtcpSenderPart sender;
    const bool isSender = m_sending && m_stats.sentPackets > 0;
    if (isSender) {
        sender.ntp = NtpNow();
        sender.rtpTimestamp = m_timestamp;
        sender.packetCount = m_stats.sentPackets;
        sender.octetCount = m_stats.sentBytes;
    }
    RtcpReportBlock block;
    if (m_peerKnown) {
        const uint32_t extMax = m_cycles + static_cast<uint16_t>(m_maxSeq);
        const uint32_t expected = extMax - m_baseSeq + 1;
        // Duplicates count as received, so this can be negative; the wire field is a signed 24-bit
        // number, hence the limits below.
        const int64_t lost = static_cast<int64_t>(expected) - m_received;
        const uint32_t expectedInterval = expected - m_expectedPrior;
        const uint32_t receivedInterval = m_received - m_receivedPrior;
        m_expectedPrior = expected;
        m_receivedPrior = m_received;
        const int64_t lostInterval = static_cast<int64_t>(expectedInterval) - receivedInterval;
        // A fraction in 1/256. With 50 packets expected and 45 received, (5 << 8) / 50 gives 25,
        // close to 10 percent. Total loss would give 256, which does not fit a byte and is held at
        // 255.
        m_lastFraction = expectedInterval == 0 || lostInterval <= 0
                             ? 0
                             : static_cast<uint8_t>(std::min<int64_t>(255, (lostInterval << 8) / expectedInterval));
        block.ssrc = m_peerSsrc;
        block.fractionLost = m_lastFraction;
        block.cumulativeLost = static_cast<int32_t>(std::clamp<int64_t>(lost, -0x800000, 0x7FFFFF));
        block.highestSequence = extMax;
        block.jitter = static_cast<uint32_t>(m_jitter);
        block.lastSr = m_lastSrMiddle;
        if (m_lastSrAtMs != 0) {
            // In units of 1/65536 s, so 1500 ms become 98304.
            block.delaySinceLastSr = static_cast<uint32_t>(((MonotonicMs() - m_lastSrAtMs) << 16) / 1000);
        }
    }
    WriteRtcpReport(out, m_ssrc, isSender ? &sender : nullptr, m_peerKnown ? &block : nullptr, m_cname.c_str());
    if (bye) WriteRtcpBye(out, m_ssrc);
    // SRTCP appends a four-byte index besides the tag, so spare room is added first. size keeps
    // the real length, and without SRTP the spare bytes are not sent.
    out.resize(out.size() + SRTP_MAX_TRAILER_LEN + 4);
    int size = static_cast<int>(out.size() - SRTP_MAX_TRAILER_LEN - 4);
    if (m_srtpSend != nullptr && srtp_protect_rtcp(m_srtpSend, out.data(), &size) != srtp_err_status_ok) return;
    sendto(m_pair->rtcp, out.data(), static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&m_remoteRtcp),
           m_remoteLen);
}

// Runs right after SendReport in NetLoop, so m_lastFraction describes the interval that has just
// ended.
void Channel::RaiseNetReport() {
    uint32_t net[MMA_NET_REPORT_WORDS] = {};
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const uint32_t intervalMs = std::max<uint32_t>(Config().intervalMs, 1000);
        const uint32_t jitterMs = static_cast<uint32_t>(m_jitter / (kRate / 1000));
        const uint32_t extMax = m_cycles + static_cast<uint16_t>(m_maxSeq);
        // Reports 0 when duplicates make the received count reach or pass the expected one, where
        // the unsigned difference would wrap.
        const uint32_t lost = m_peerKnown && extMax - m_baseSeq + 1 > m_received ? extMax - m_baseSeq + 1 - m_received : 0;
        // Bits per millisecond are kbit/s: 40000 bytes in 5000 ms give 64. The divisor is the
        // configured interval with the same lower limit of 1000 ms that NetLoop uses to schedule
        // reports.
        const uint32_t sendKbps = (m_stats.sentBytes - m_sentBytesAtLastReport) * 8 / intervalMs;
        const uint32_t recvKbps = (m_stats.recvBytes - m_recvBytesAtLastReport) * 8 / intervalMs;
        m_sentBytesAtLastReport = m_stats.sentBytes;
        m_recvBytesAtLastReport = m_stats.recvBytes;
        // Receive side, send side (what the peer reports of our stream), rates, the decoder's codec.
        net[0] = m_lastFraction * 100u / 256u;
        net[1] = lost;
        // One-way delay is taken as half the round trip, since RTCP measures only the sum of both
        // ways.
        net[2] = m_rttMs / 2;
        net[3] = jitterMs;
        net[4] = m_havePeerBlock ? m_peerBlock.fractionLost * 100u / 256u : 0;
        net[5] = m_havePeerBlock ? static_cast<uint32_t>(std::max(0, m_peerBlock.cumulativeLost)) : 0;
        net[6] = m_rttMs / 2;
        net[7] = m_havePeerBlock ? m_peerBlock.jitter / (kRate / 1000) : 0;
        net[8] = sendKbps;
        net[9] = recvKbps;
        net[10] = sendKbps;
        net[11] = lost;
        // Before any packet has arrived the type given at Open stands in for the received one.
        const uint8_t pt = m_stats.recvPackets > 0 ? m_lastRecvPt : m_openDecoderPt;
        net[12] = pt;
        net[13] = 64;
        net[14] = m_encoderWordB;
        net[15] = m_decoderWordB;
        char name[32] = {};
        snprintf(name, sizeof(name), "%s", pt == 8 ? "G711A" : "G711U");
        // The codec name fills words 24 to 31 as text, zero-padded to 32 bytes.
        memcpy(&net[24], name, sizeof(name));
    }
    // Raised after m_lock is released, so a handler that calls back into the channel does not
    // deadlock.
    RaiseEvent(m_handle, MMA_EVENT_NET_INFO, net, sizeof(net));
}

void Channel::RaiseQosReport() {
    uint32_t qos[MMA_QOS_REPORT_WORDS] = {};
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const uint32_t jitterMs = static_cast<uint32_t>(m_jitter / (kRate / 1000));
        // Samples the smoothed jitter at report time, so a peak that rises and fades between two
        // reports is not seen.
        m_peakJitterMs = std::max(m_peakJitterMs, jitterMs);
        const uint32_t recvLossPct = m_lastFraction * 100u / 256u;
        const uint32_t extMax = m_cycles + static_cast<uint16_t>(m_maxSeq);
        const uint32_t lost = m_peerKnown && extMax - m_baseSeq + 1 > m_received ? extMax - m_baseSeq + 1 - m_received : 0;
        // A simple E-model estimate: 4.4 less what delay and loss cost, kept between 1 and 4.4.
        const double delay = m_rttMs / 2.0 + jitterMs + 60.0;
        // A round trip of 40 ms with 10 ms jitter and no loss gives a delay of 90, r = 91.04 and a
        // score of about 4.36. Above 177.3 ms the second term makes further delay cost more, and
        // loss counts by its logarithm.
        double r = 93.2 - 0.024 * delay - (delay > 177.3 ? 0.11 * (delay - 177.3) : 0.0) -
                   30.0 * std::log1p(recvLossPct / 3.0);
        r = std::clamp(r, 0.0, 100.0);
        float mos = static_cast<float>(1.0 + 0.035 * r + 7e-6 * r * (r - 60.0) * (100.0 - r));
        mos = std::clamp(mos, 1.0f, 4.4f);
        // The word carries the bit pattern of the float, not a rounded number; a reader has to
        // copy it back the same way.
        memcpy(&qos[0], &mos, sizeof(mos));
        qos[1] = m_rttMs / 2;
        qos[2] = recvLossPct;
        qos[3] = recvLossPct;
        qos[4] = jitterMs;
        qos[5] = lost;
        qos[9] = m_peakJitterMs;
        qos[11] = m_havePeerBlock ? m_peerBlock.fractionLost * 100u / 256u : 0;
    }
    {
        Settings& c = Config();
        // Taken only after m_lock has been released, so the two locks are not nested here.
        std::lock_guard<std::mutex> hold(c.qosLock);
        memcpy(&qos[42], &c.qosMos, sizeof(c.qosMos));
        qos[43] = c.qosLost;
        qos[44] = c.qosNetLost;
        qos[45] = c.qosJitter;
        qos[46] = c.qosDelay;
        qos[47] = 3; // abnormal run length
    }
    RaiseEvent(m_handle, MMA_EVENT_LOCAL_QOS, qos, sizeof(qos));
}

// The one thread that reads both sockets and sends the regular reports. It outlives single
// directions and, when told to end, says BYE to the peer.
void Channel::NetLoop() {
    uint8_t buffer[2048];
    int64_t nextReport = MonotonicMs() + Config().intervalMs;
    int64_t nextQos = MonotonicMs() + 5000;
    while (m_netRun) {
        std::shared_ptr<SocketPair> pair;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Fetched anew on each round, so a pair exchanged by Open is picked up at the next
            // pass, while the copy keeps the descriptors open until then.
            pair = m_pair;
        }
        if (!pair) break;
        pollfd fds[2] = {{pair->rtp, POLLIN, 0}, {pair->rtcp, POLLIN, 0}};
        // Packets wake the loop; the time-out only bounds how long a stop or a report waits.
        const int ready = poll(fds, 2, 100);
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if ((fds[i].revents & POLLIN) == 0) continue;
            // Limits how long a busy RTP socket can hold off RTCP, the reports and a stop request.
            for (int burst = 0; burst < 64; ++burst) {
                sockaddr_storage from{};
                socklen_t fromLen = sizeof(from);
                // Room for the SRTP trailer beyond the largest packet we accept.
                const ssize_t n = recvfrom(fds[i].fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                                           &fromLen);
                // On a non-blocking socket this is usually the sign that the queue is empty.
                if (n < 0) break;
                if (i == 0) {
                    OnRtp(buffer, static_cast<size_t>(n), from);
                } else {
                    OnRtcp(buffer, static_cast<size_t>(n), from);
                }
            }
        }
        const int64_t now = MonotonicMs();
        const bool running = m_sending || m_receiving;
        if (now >= nextReport) {
            // Counted from now and not from the planned time, so a delayed report is not followed
            // by a burst of others.
            nextReport = now + std::max<uint32_t>(Config().intervalMs, 1000);
            if (running) {
                {
                    std::lock_guard<std::mutex> hold(m_lock);
                    SendReport(false);
                }
                RaiseNetReport();
            }
        }
        if (now >= nextQos) {
            bool notify;
            {
                std::lock_guard<std::mutex> hold(Config().qosLock);
                notify = Config().qosNotify;
                // Set even when notification is off, so switching it on takes effect at the next
                // interval.
                nextQos = now + Config().qosIntervalMs;
            }
            if (running && notify) RaiseQosReport();
        }
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // Sent only if the peer has had packets from us. In Shutdown sending has already stopped, so
    // the report before the BYE carries no sender part.
    if (m_stats.sentPackets > 0) SendReport(true);
}

// A snapshot under one hold of m_lock, so the figures belong together. Loss fractions are passed
// in 1/256 as on the wire, unlike the percentages in the net report, and the peer's fields stay 0
// until it has reported on our stream.
void Channel::GetStatis(tagMMACHANNELSTATIS* out) {
    std::lock_guard<std::mutex> hold(m_lock);
    memset(out, 0, sizeof(*out));
    out->ulSentPackets = m_stats.sentPackets;
    out->ulSentBytes = m_stats.sentBytes;
    out->ulRecvPackets = m_stats.recvPackets;
    out->ulRecvBytes = m_stats.recvBytes;
    const uint32_t extMax = m_cycles + static_cast<uint16_t>(m_maxSeq);
    out->ulRecvLost = m_peerKnown && extMax - m_baseSeq + 1 > m_received ? extMax - m_baseSeq + 1 - m_received : 0;
    out->ulRecvLossFraction = m_lastFraction;
    out->ulRecvJitterMs = static_cast<uint32_t>(m_jitter / (kRate / 1000));
    if (m_havePeerBlock) {
        out->ulPeerLost = static_cast<uint32_t>(std::max(0, m_peerBlock.cumulativeLost));
        out->ulPeerLossFraction = m_peerBlock.fractionLost;
        out->ulPeerJitterMs = m_peerBlock.jitter / (kRate / 1000);
    }
    out->ulRoundTripMs = m_rttMs;
    out->ulDroppedMalformed = m_stats.droppedMalformed;
    out->ulDroppedForeign = m_stats.droppedForeign;
    out->ulDroppedAuth = m_stats.droppedAuth;
    out->ulDroppedLate = m_stats.droppedLate;
    out->ulRtcpPackets = m_stats.rtcpPackets;
}

} // namespace callaudio
