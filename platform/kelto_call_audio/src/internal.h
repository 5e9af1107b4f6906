// What the engine's source files share: engine-wide settings, the event thread, the handle table and the channel.
#pragma once

#include <netinet/in.h>
#include <srtp2/srtp.h>
#include <stdint.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kelto_call_audio.h"
#include "log.h"
#include "rtp.h"
#include "sound.h"
#include "wav.h"

namespace callaudio {

constexpr uint32_t kRate = 8000;

// Engine-wide settings the entry points change and the channels read.
struct Settings {
    std::atomic<bool> inMute{false};
    std::atomic<bool> outMute{false};
    std::atomic<bool> waveoutMute{false};
    std::atomic<float> inScale{1.0f};
    std::atomic<float> outScale{1.0f};
    std::atomic<uint32_t> dscp{0};
    std::atomic<uint32_t> intervalMs{5000};
    std::mutex qosLock;           // the quality settings below
    bool qosNotify = true;
    uint32_t qosIntervalMs = 5000;
    float qosMos = 3.0f;          // the quality report's thresholds
    uint32_t qosLost = 10, qosNetLost = 10, qosDelay = 400, qosJitter = 60;
    std::atomic<uint32_t> jitterMinMs{40};
    std::atomic<uint32_t> jitterMaxMs{400};
    std::atomic<uint32_t> jitterStartMs{60};
    std::atomic<uint32_t> playDelayMs{0};
    std::atomic<bool> trace{false};
    std::atomic<bool> emptyPackets{false};
    std::atomic<bool> enabled{true};
    std::atomic<uint32_t> inputLevel{0};
    std::atomic<uint32_t> outputLevel{0};
    std::mutex deviceLock;        // the device names below
    std::string captureDevice;    // "" = the server's default
    std::string playbackDevice;
};
Settings& Config();

// Queues an event for the engine's event thread (bounded; the oldest is dropped when full).
void RaiseEvent(void* handle, uint32_t event, const void* data, uint32_t length);

// The peak level 0..100 of a frame.
uint32_t PeakLevel(const int16_t* samples, size_t count);
// Multiplies a frame by gain, clipping.
void ApplyGain(int16_t* samples, size_t count, float gain);

// A bound UDP pair: RTP on an even port, RTCP on the next one.
struct SocketPair {
    int rtp = -1;
    int rtcp = -1;
    sockaddr_storage local{};
    socklen_t localLen = 0;
    uint16_t port = 0;
    std::atomic<const void*> user{nullptr}; // the channel that reads it; a pair serves one channel at a time
    ~SocketPair();
};
// Binds a pair on addr from startPort within range ports; null when none is free.
std::shared_ptr<SocketPair> BindPair(const char* addr, uint16_t startPort, uint32_t range);

// Sound of a file being played (MMAPlayFile / MMAPlayFileEx).
struct PlayFile;
// The next 8 kHz frame of every file playing into channels, mixed (adds to frame); false when none plays.
bool MixChannelFiles(int16_t* frame, size_t count);

struct ChannelStats {
    uint32_t sentPackets = 0, sentBytes = 0, recvPackets = 0, recvBytes = 0;
    uint32_t droppedMalformed = 0, droppedForeign = 0, droppedAuth = 0, droppedLate = 0, rtcpPackets = 0;
};

class Channel {
public:
    explicit Channel(uint32_t slot);
    ~Channel();

    int32_t Open(const tagMMAOPENPARAMS& params, uint32_t sw, std::shared_ptr<SocketPair> pair);
    int32_t Start(uint32_t sw);
    int32_t Stop(uint32_t sw);
    int32_t Close(uint32_t sw);
    void Shutdown(); // everything off, sockets released (MMACloseChannel)
    int32_t SetRemote(const char* addr, uint16_t rtpPort, uint16_t rtcpPort);
    int32_t EnableSrtp(const tagMMASRTPPARAMS& params, bool send);
    int32_t DisableSrtp(bool send);
    int32_t SetDecoders(const std::vector<uint8_t>& payloadTypes);
    int32_t ModifyDevice(const tagMMADEVICE& device);
    int32_t ModifyVolume(const tagMMAVOLUME& volume);
    int32_t ResetOutput();
    int32_t StartRecord(const std::string& file, uint32_t sw);
    int32_t StopRecord();
    int32_t PauseRecord(bool pause);
    void GetStatis(tagMMACHANNELSTATIS* out);
    void SetMutePacket(bool mute) { m_mutePacket = mute; }
    void SetMixing(bool on) { m_mixing = on; }
    void SetLocalLoop(bool on) { m_localLoop = on; }
    void SetRemoteLoop(bool on) { m_remoteLoop = on; }
    void ApplyDscp(uint32_t dscp);
    uint32_t Slot() const { return m_slot; }
    void* Handle() const { return m_handle; }
    void SetHandle(void* handle) { m_handle = handle; }
    uint32_t SendRate() const { return kRate; }

private:
    void NetLoop();
    void SendLoop();
    void CaptureLoop();
    void PlayLoop();
    void DeviceLoop();
    void ReopenPlay();
    // The next frame of received sound from the jitter buffer into frame; false when none of it was there.
    bool TakePlayout(int16_t* frame, uint32_t samples);
    void OnRtp(uint8_t* data, size_t length, const sockaddr_storage& from);
    void OnRtcp(uint8_t* data, size_t length, const sockaddr_storage& from);
    void SendReport(bool bye);
    void RaiseNetReport();
    void RaiseQosReport();
    bool FromPeer(const sockaddr_storage& from);
    // Whether a datagram may be read: from the peer's address and, with SRTP on, authentic (then unprotected in
    // place, *size its new length). Drops are counted. Caller holds m_lock.
    bool Admit(uint8_t* data, size_t length, const sockaddr_storage& from, bool rtcp, int* size);
    void StartThreads();
    void StopSend();
    void StopRecv();
    void WipeSrtp(bool send);
    void SetTos(); // m_dscp onto the sockets; caller holds m_lock
    void Record(const int16_t* frame, size_t count, bool sent);
    uint32_t FrameSamples() const { return kRate * m_ptimeMs / 1000; }

    const uint32_t m_slot;
    void* m_handle = nullptr;
    std::mutex m_lock; // configuration, SRTP sessions, statistics, jitter buffer

    // Configuration.
    bool m_openSend = false, m_openRecv = false;
    std::atomic<bool> m_sending{false}, m_receiving{false};
    uint8_t m_sendPt = 8;
    std::set<uint8_t> m_recvPts;
    uint8_t m_openDecoderPt = 8;
    uint32_t m_ptimeMs = 20;
    uint32_t m_encoderWordB = 0, m_decoderWordB = 0;
    std::shared_ptr<SocketPair> m_pair;
    sockaddr_storage m_remoteRtp{}, m_remoteRtcp{};
    socklen_t m_remoteLen = 0;
    std::string m_captureDevice, m_playbackDevice, m_inputFile;
    bool m_fileInput = false;
    float m_inGain = 1.0f, m_outGain = 1.0f;
    uint32_t m_dscp = 0; // the open record's transport number when it is a DSCP value, else the engine's
    std::atomic<bool> m_mutePacket{false}, m_mixing{true}, m_localLoop{false}, m_remoteLoop{false};
    std::atomic<bool> m_fileInputNow{false}; // what the send thread reads of m_fileInput

    // Sending.
    uint32_t m_ssrc = 0;
    uint16_t m_sequence = 0;
    uint32_t m_timestamp = 0;
    srtp_t m_srtpSend = nullptr;
    srtp_t m_srtpRecv = nullptr;
    std::string m_cname;

    // Receiving.
    bool m_peerKnown = false;
    uint32_t m_peerSsrc = 0;
    int64_t m_peerLastMs = 0;
    uint32_t m_baseSeq = 0, m_maxSeq = 0, m_cycles = 0, m_received = 0;
    uint32_t m_expectedPrior = 0, m_receivedPrior = 0;
    double m_jitter = 0;
    int64_t m_lastTransit = 0;
    bool m_haveTransit = false;
    uint32_t m_lastSrMiddle = 0;
    int64_t m_lastSrAtMs = 0;
    uint8_t m_lastFraction = 0;
    uint8_t m_lastRecvPt = 0;
    RtcpReportBlock m_peerBlock{};
    bool m_havePeerBlock = false;
    uint32_t m_rttMs = 0;
    uint32_t m_peakJitterMs = 0;
    // Received sound, decoded, by extended RTP timestamp: any packet length plays, in timestamp order.
    std::map<int64_t, std::vector<int16_t>> m_jitterBuffer;
    size_t m_bufferedSamples = 0;
    int64_t m_lastExtTs = 0;
    bool m_haveTs = false;
    int64_t m_playTs = 0;   // the timestamp play-out has reached
    bool m_playing = false; // false while the buffer fills up to its starting depth
    uint32_t m_starvedTicks = 0;
    std::deque<std::vector<int16_t>> m_loopFrames; // decoded frames for the remote loop
    std::deque<std::vector<int16_t>> m_localFrames; // captured frames for the local loop
    ChannelStats m_stats;
    uint32_t m_recvBytesAtLastReport = 0, m_sentBytesAtLastReport = 0;

    // Capture ring (capture thread -> send thread).
    std::mutex m_captureLock;
    std::deque<std::vector<int16_t>> m_captured;
    std::vector<int16_t> m_fileSamples;
    size_t m_filePos = 0;

    // Recording.
    std::mutex m_recordLock;
    WavWriter m_recorder;
    uint32_t m_recordSwitch = 0;
    bool m_recordPaused = false;
    std::vector<int16_t> m_recordSent; // the sent frame waiting for its received partner in a mixed recording

    // Threads.
    std::atomic<bool> m_netRun{false}, m_sendRun{false}, m_playRun{false};
    std::thread m_netThread, m_sendThread, m_captureThread, m_playThread;
    SoundStream m_capture;
    std::mutex m_playStreamLock;
    SoundStream m_play;
    // Frames on their way to the device: the play-out clock never waits for the device.
    std::mutex m_outLock;
    std::condition_variable m_outWake;
    std::deque<std::vector<int16_t>> m_outFrames;
    std::thread m_deviceThread;
    // A reopen of the play-back stream asked of the device thread, and its answer; under m_outLock.
    bool m_resetOutput = false;
    int32_t m_resetResult = 0;
    std::condition_variable m_resetDone;
};

// The handle table: channels and pre-opened pairs behind opaque values that are checked on every use.
std::shared_ptr<Channel> FindChannel(void* handle);
int64_t MonotonicMs();

} // namespace callaudio
