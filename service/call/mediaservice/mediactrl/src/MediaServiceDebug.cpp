// The service's debug commands: the media configuration, or one session's channel parameters and real-time
// figures, as ASCII text with "\r\n" line ends in the caller's buffer.
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "MediaSessionImpl.h"
#include "kelto_os_mem.h"

namespace {

// The two command codes ExecDebugCommand accepts: this one needs no arguments, and the other reads
// an optional session index from argv.
constexpr uint32_t kDumpConfig = 0x30000;
constexpr uint32_t kDumpChannel = 0x30001;

// The caller's buffer and the text written so far. Each section goes at the end with the remaining size, only
// while the text is shorter than the buffer; a section that does not fit is cut at the buffer's last byte and
// ends the text, so the length never moves back or past the buffer.
class DumpText {
public:
    // The length given is where the first section goes. GetChanRealTimeInfo passes the length
    // GetChanParam returned, so its text starts on the earlier terminator and the two parts read
    // as one string.
    DumpText(char* buffer, uint32_t size, uint32_t length) : m_buffer(buffer), m_size(size), m_length(length) {}

    // Appends one formatted section and moves the length past it. The length counts characters
    // without the terminator, so the next section overwrites that zero. Argument 1 is the implicit
    // this, which is why the format attribute counts from 2.
    __attribute__((format(printf, 2, 3))) void Add(const char* format, ...) {
        if (m_length >= m_size) return;
        const size_t room = m_size - m_length;
        va_list args;
        va_start(args, format);
        // The limit is room - 1 because the last byte is kept for the terminator. With a size of
        // 100 and a length of 95, room is 5 and at most 4 characters fit.
        const int written = kelto_vsnprintf_s(m_buffer + m_length, room, room - 1, format, args);
        va_end(args);
        // A negative result and a result of room or more are both taken as a cut. In the example
        // of size 100, the length becomes 99 and byte 99 the terminator. A later call then has a
        // room of 1 and a limit of 0 characters, so the text cannot grow.
        if (written < 0 || static_cast<size_t>(written) >= room) {
            m_length = m_size - 1;
            m_buffer[m_length] = '\0';
            m_full = true;
            return;
        }
        m_length += static_cast<uint32_t>(written);
    }
    // True while another section may start.
    bool Open() const { return !m_full && m_length < m_size; }
    uint32_t Length() const { return m_length; }

private:
    char* m_buffer;
    uint32_t m_size;
    uint32_t m_length;
    bool m_full = false;
};

// Only the value 2 prints as ipv4. Any other value, 0 included, prints as ipv6.
const char* AddrType(const _MEDIA_NET_ADDR_S& addr) { return addr.enAddrType == 2 ? "ipv4" : "ipv6"; }

// A NUL-bounded view of an address text.
struct AddrText {
    // Copies the whole field, whichever address type is set, and puts a zero behind it, so that
    // printing with %s stops even when the field is filled to its last byte.
    explicit AddrText(const _MEDIA_NET_ADDR_S& addr) {
        static_assert(sizeof(addr.unAddrIP.addrIpV4) < sizeof(text), "room for the zero");
        memcpy(text, addr.unAddrIP.addrIpV4, sizeof(addr.unAddrIP.addrIpV4));
        text[sizeof(addr.unAddrIP.addrIpV4)] = '\0';
    }
    // One byte longer than the largest field the static_assert above lets through, which is 40
    // bytes.
    char text[41];
};

// Starts a stream's part of the dump with its title and both ends of its connection. The two text
// copies are named locals because the pointers handed to Add must stay valid until it returns.
void AddAddress(DumpText& out, const char* stream, const _MEDIA_NET_ADDR_S& local, const _MEDIA_NET_ADDR_S& remote) {
    const AddrText l(local), r(remote);
    out.Add("\r\n--------------------%s--------------------\r\n=====ip addr=====\r\ntype:%s, localPort:%u, ipaddr:%s, "
            "remotePort:%u, ipaddr:%s\r\n",
            stream, AddrType(local), local.usRtpPort, l.text, remote.usRtpPort, r.text);
}

// Reads the channel's parameters as audio, so it may be given only an audio channel. GetChanParam
// passes entries 0 and 1, and the title tells the two apart in the text.
void AddAudioCodec(DumpText& out, const char* title, const tagMEDIA_CHAN_PARAMS& chan) {
    const tagMEDIA_AUDIO_CHAN_PARAMS& a = chan.unMediaParam.stAudioParam;
    // The name field may be full and carry no terminator, so it is copied into an array one byte
    // longer and closed there.
    char name[sizeof(a.acCodecName) + 1];
    memcpy(name, a.acCodecName, sizeof(a.acCodecName));
    name[sizeof(a.acCodecName)] = '\0';
    // bEncrypted joins two flags with a bitwise OR: bSrtp 0 and bSecs 1 print 1, and only two
    // zeros print 0. Of the stream mux configuration just the first byte is shown, in hexadecimal.
    out.Add("=====%s=====\r\nbIsVirtualChan:%u, bEncrypted:%u, bandWidth:%u, codecName:%s, codecType:%d, pt:%u\r\n"
            "packetTime:%u, sampleRate:%u, bUse2833:%u, 2833pt:%u\r\nAACLD: enBrMode:%d, bFormatType:%u, "
            "ulStreamMuxConfig:%u, aucStreamMuxConfig[0]:%x, bMuxConfigPresent:%u\r\n",
            title, chan.bIsVirtualChan, (chan.bSrtp | chan.bSecs), chan.uiBandwidth, name,
            static_cast<int>(a.enProtocolType), a.ulPayloadType, a.ulPacketTime, a.ulSampleRate, a.bUse2833,
            a.ui2833PTValue, static_cast<int>(a.enBrMode), a.bFormatType, a.ulStreamMuxConfig, a.aucStreamMuxConfig[0],
            a.bMuxConfigPresent);
}

// Reads the channel's parameters as video. The aux flag changes nothing but one extra field at the
// end of the last line.
void AddVideoEncoder(DumpText& out, const tagMEDIA_CHAN_PARAMS& chan, bool aux) {
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = chan.unMediaParam.stVideoParam;
    out.Add("=====Encoder=====\r\nbIsVirtualChan:%u, bEncrypted:%u, bandWidth:%u, encryptBandWidth:%u, codecType:%d, "
            "pt:%u, h264profile:%u, h264level:%u\r\nframewidth::%u, frameheight:%u, framerate:%u, packetmode:%u",
            chan.bIsVirtualChan, (chan.bSrtp | chan.bSecs), chan.uiBandwidth, chan.uiEncryptBandwidth,
            static_cast<int>(v.enProtocolType), v.ulPayloadType, static_cast<unsigned>(v.ucProfile),
            static_cast<unsigned>(v.usLevel), v.uiFrameWidth, v.uiFrameHeight, v.uiFrameRate, v.enPacketMode);
    // The text above stops without a line end so that this field can join the same line. The line
    // end follows separately in both cases.
    if (aux) out.Add(", ulAuxEncFormatCap:%llu", static_cast<unsigned long long>(v.ulAuxEncFormatCap));
    out.Add("\r\n");
}

// Prints the receiving side's parameters, then one line for each listed decode payload type.
// decodePtNum shows the count as the session reported it, while the lines below are limited to the
// array, so the number can be larger than the lines that follow.
void AddVideoDecoder(DumpText& out, const tagMEDIA_CHAN_PARAMS& chan) {
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = chan.unMediaParam.stVideoParam;
    out.Add("=====Decoder=====\r\nbIsVirtualChan:%u, bEncrypted:%u, bandWidth:%u, codecType:%d, pt:%u, h264profile:%u, "
            "h264level:%u\r\nframewidth::%u, frameheight:%u, framerate:%u, packetmode:%u, decodePtNum:%u\r\n",
            chan.bIsVirtualChan, (chan.bSrtp | chan.bSecs), chan.uiBandwidth, static_cast<int>(v.enProtocolType),
            v.ulPayloadType, static_cast<unsigned>(v.ucProfile), static_cast<unsigned>(v.usLevel), v.uiFrameWidth,
            v.uiFrameHeight, v.uiFrameRate, v.enPacketMode, static_cast<unsigned>(v.usDecParamNum));
    // The count is bounded by the entry array.
    const uint32_t entries = std::min<uint32_t>(v.usDecParamNum, sizeof(v.astDecParam) / sizeof(v.astDecParam[0]));
    // Open ends the loop as soon as an entry was cut, since further entries would add nothing.
    for (uint32_t i = 0; i < entries && out.Open(); ++i) {
        out.Add("index:%u, pt:%u, profile:%u\r\n", i, static_cast<unsigned>(v.astDecParam[i].usPayloadType),
                static_cast<unsigned>(v.astDecParam[i].usProfile));
    }
}

// The addresses come from the sending channel alone; the receiving channel supplies only the
// decoder section. Swapping the two arguments would compile, but would print each side under the
// other's title.
void AddVideoStream(DumpText& out, const char* stream, const tagMEDIA_CHAN_PARAMS& send,
                    const tagMEDIA_CHAN_PARAMS& recv, bool aux) {
    const tagMEDIA_VIDEO_CHAN_PARAMS& v = send.unMediaParam.stVideoParam;
    AddAddress(out, stream, v.stLocalAddr, v.stRemoteAddr);
    AddVideoEncoder(out, send, aux);
    AddVideoDecoder(out, recv);
}

// Serves both audio directions; the title is the only difference between the two sections.
void AddAudioRt(DumpText& out, const char* title, const tagMEDIA_AUDIO_RT_INFO& a) {
    out.Add("=====%s=====\r\nuiBitRate:%u, uiLost:%u, uiLostPkts:%u, uiDelay:%u, uiJitter:%u, fMos:%f\r\n", title,
            a.uiBitRate, a.uiLost, a.uiLostPkts, a.uiDelay, a.uiJitter, static_cast<double>(a.fMos));
}

// The head is printed as given, straight before the figures. For an encoder it holds the stream's
// divider and the encoder title, for a decoder just the decoder title, so one function covers the
// four video sections.
void AddVideoRt(DumpText& out, const char* head, const tagMEDIA_VIDEO_RT_INFO& v) {
    // Both text fields get a copy with room for a terminator, since %s would read past a field
    // that is completely filled.
    char size[sizeof(v.acFramesize) + 1];
    char profile[sizeof(v.acProfile) + 1];
    memcpy(size, v.acFramesize, sizeof(v.acFramesize));
    size[sizeof(v.acFramesize)] = '\0';
    memcpy(profile, v.acProfile, sizeof(v.acProfile));
    profile[sizeof(v.acProfile)] = '\0';
    out.Add("%sacFramesize:%s, acProfile:%s, uiWidth:%u, uiHeight:%u, uiFramerate:%u, uiBitrate:%u, uiLost:%u, "
            "uiDelay:%u, uiJitter:%u, uiPktLossNum:%u\r\n",
            head, size, profile, v.uiWidth, v.uiHeight, v.uiFramerate, v.uiBitrate, v.uiLost, v.uiDelay, v.uiJitter,
            v.uiPktLossNum);
}

// The video section lines shared by the main video and the aux.
void AddVideoPartLines(DumpText& out, const _MediaArsConfig& ars, uint32_t start, uint32_t end, uint32_t qos,
                       uint32_t forceIdr, uint32_t hdEncoder, uint32_t hdDecoder, uint32_t keyFrame, uint32_t arq) {
    // The conversions are all %u, so the compiler's format check cannot notice two arguments in
    // the wrong order. A new field must go to the same place in the text and in the list.
    out.Add("StartPort:%u, EndPort:%u, Qos:%u, ForceIdrInfo:%u, bHdEncoder:%u, bHdDecoder:%u, keyFrameInterval:%u, "
            "arqLatency:%u\r\nbArs:%u, bArsCtrlFec:%u, bArsCtrlBitRate:%u, uiMaxFecProFac:%u, bArsCtrlBitRate:%u, "
            "bArsCtrlFrameRate:%u, bArsCtrlFrameSize:%u,bArsCtrlDataShaping:%u\r\n",
            start, end, qos, forceIdr, hdEncoder, hdDecoder, keyFrame, arq, ars.bArs, ars.bArsCtrlFec,
            ars.bArsCtrlBitRate, ars.uiMaxFecProFac, ars.bArsCtrlBitRate, ars.bArsCtrlFrameRate, ars.bArsCtrlFrameSize,
            ars.bArsCtrlDataShaping);
}

// A zero-filled record from the platform memory, freed on every path.
template <class T>
struct PlatformRecord {
    // A failed allocation leaves value null. Nothing is reported here: Fill checks for it, so
    // value may be read only after Fill returned true.
    PlatformRecord() : value(static_cast<T*>(ZORP_MemMallocS(sizeof(T), 0, __LINE__, __FILE__))) {}
    ~PlatformRecord() {
        if (value != nullptr) ZORP_MemFree(value);
    }
    // Fills the record from the session; false (logged) when it could not be allocated or filled.
    bool Fill(CMediaSession& session, int32_t (CMediaSession::*fill)(T*), const char* failFormat) {
        if (value == nullptr) {
            MEDIA_LOG(MEDIA_LOG_ERR, "Memory alloc fialed!");
            return false;
        }
        // The session method comes in as a member pointer taking a T*, so the record type and the
        // method that fills it cannot be mismatched. Any result other than 0 counts as failure.
        if ((session.*fill)(value) != 0) {
            // failFormat must hold exactly one conversion, a %u for the session id.
            MEDIA_LOG(MEDIA_LOG_ERR, failFormat, session.m_uiSessionId);
            return false;
        }
        return true;
    }
    // A copy would hold the same pointer, and two destructors would free one block.
    PlatformRecord(const PlatformRecord&) = delete;
    PlatformRecord& operator=(const PlatformRecord&) = delete;
    T* value;
};

} // namespace

// Checks the output pointers, runs the command's dump and turns its length into the answer. On
// entry *size is the capacity of the buffer, on return the number of characters written, without
// the terminator. Returns 0 when there is text and -1 otherwise.
int32_t CMediaService::ExecDebugCommand(uint32_t cmd, int32_t argc, char** argv, char* buffer, uint32_t* size) {
    if (buffer == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "pCmdBuff NULL !");
        return -1;
    }
    // The size word is both the buffer's size and the answer's length; without it nothing can be written safely.
    if (size == nullptr) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Out buf len is 0, cmd:%d", static_cast<int>(cmd));
        return -1;
    }
    uint32_t length = 0;
    if (cmd == kDumpChannel) {
        length = GetMediaChanAllInfo(argc, argv, buffer, *size);
    } else if (cmd == kDumpConfig) {
        length = GetGlobalCfg(buffer, *size);
    } else {
        // An unknown command leaves the caller's size word and buffer as they were.
        MEDIA_LOG(MEDIA_LOG_ERR, "Command not support, cmd:%d", static_cast<int>(cmd));
        return -1;
    }
    *size = length;
    // A length of 0 means the dump failed or had no room, for example with *size 0 on entry. The
    // size word has already been set to 0 at this point.
    if (length == 0) {
        MEDIA_LOG(MEDIA_LOG_ERR, "Out buf len is 0, cmd:%d", static_cast<int>(cmd));
        return -1;
    }
    return 0;
}

// Returns the length of the text, or 0 when there is no configuration or no room. It prints the
// values stored at this moment, which MediaServiceConfig may have replaced since the start.
uint32_t CMediaService::GetGlobalCfg(char* buffer, uint32_t size) {
    if (m_pConfig == nullptr || size == 0) return 0;
    const CMediaServiceConfig& c = *m_pConfig;
    DumpText out(buffer, size, 0);
    out.Add("=====session config=====\r\nbLoosePortNego:%u, bLoosePortNego:%u RtpRedirectInterval:%u \r\n",
            c.bLoosePortNego, c.uiSecondSession, c.RtpRedirectInterval);
    out.Add("\r\n=====Audio config=====\r\nStartPort:%u, EndPort:%u, Qos:%u, Mostime:%u, NetAteLevel:%u, "
            "bSystemVqe:%u\r\n",
            c.audioPorts.usStartPort, c.audioPorts.usEndPort, c.audioQos, c.Mostime, c.NetAteLevel, c.bSystemVqe);
    out.Add("\r\n=====Video config=====\r\n");
    // ForceIdrInfo lies outside the two video parts of the configuration, so the main video and
    // the aux print the same value for it.
    AddVideoPartLines(out, c.video.ars, c.videoPorts.usStartPort, c.videoPorts.usEndPort, c.videoQos, c.ForceIdrInfo,
                      c.video.bHdEncoder, c.video.bHdDecoder, c.video.keyFrameInterval, c.video.arqLatency);
    out.Add("\r\n=====Aux config=====\r\n");
    AddVideoPartLines(out, c.aux.ars, c.auxPorts.usStartPort, c.auxPorts.usEndPort, c.auxQos, c.ForceIdrInfo,
                      c.aux.bHdEncoder, c.aux.bHdDecoder, c.aux.keyFrameInterval, c.aux.arqLatency);
    out.Add("\r\n=====Rdc config=====\r\nStartPort:%u, EndPort:%u\r\n", c.rdcPorts.usStartPort, c.rdcPorts.usEndPort);
    return out.Length();
}

// Chooses the session, then writes its channel parameters followed by its real-time figures into
// the same buffer.
uint32_t CMediaService::GetMediaChanAllInfo(int32_t argc, char** argv, char* buffer, uint32_t size) {
    if (size == 0) return 0;
    uint32_t index = 1;
    // Without an argument the index is 1. atoi gives 0 for text that is not a number, and a
    // negative number wraps to a large unsigned one: "-1" becomes 4294967295. The lookup decides
    // about such values.
    if (argc > 0 && argv != nullptr && argv[0] != nullptr) index = static_cast<uint32_t>(atoi(argv[0]));
    CMediaSession* session = GetSessionByIndex(index);
    if (session == nullptr) {
        MEDIA_LOG(MEDIA_LOG_WARN, "ssD invalid, uiIndex:%u", index);
        // A missing session is answered with a sentence, not an error: the length is above 0, so
        // the command succeeds and its user sees the reason.
        DumpText out(buffer, size, 0);
        out.Add("No media chan exist !");
        return out.Length();
    }
    // Starting at 0 makes the result clear: GetChanParam returns its start when the session gives
    // no data, so 0 here is a failure.
    const uint32_t length = GetChanParam(*session, buffer, 0, size);
    if (length == 0) {
        MEDIA_LOG(MEDIA_LOG_WARN, "GetChanParam fail, uiIndex:%u", index);
        return 0;
    }
    return GetChanRealTimeInfo(*session, buffer, length, size);
}

// Writes the session line, then the audio, video and aux sections from one record. The channel
// array goes in pairs, sender first: 0 and 1 are audio, 2 and 3 video, 4 and 5 aux.
uint32_t CMediaService::GetChanParam(CMediaSession& session, char* buffer, uint32_t start, uint32_t size) {
    PlatformRecord<tagMEDIA_CHAN_INFO> info;
    if (!info.Fill(session, &CMediaSession::GetChannelInfo, "GetChannelInfo fail, ssd:%u")) return start;
    const tagMEDIA_CHAN_PARAMS* chans = info.value->astChanParams;
    DumpText out(buffer, size, start);
    out.Add("\r\n--------------------Session--------------------\r\nssd:%u, callId:0x%x, callProtocol:%u, "
            "bRtpRedirection:%u\r\n",
            session.m_uiSessionId, session.callId, session.callProtocol, session.bRtpRedirection);
    // The audio address pair is taken from the sending channel, as AddVideoStream does for video.
    const tagMEDIA_AUDIO_CHAN_PARAMS& audio = chans[0].unMediaParam.stAudioParam;
    AddAddress(out, "Audio", audio.stLocalAddr, audio.stRemoteAddr);
    AddAudioCodec(out, "Encoder", chans[0]);
    AddAudioCodec(out, "Decoder", chans[1]);
    AddVideoStream(out, "Video", chans[2], chans[3], false);
    AddVideoStream(out, "Aux", chans[4], chans[5], true);
    return out.Length();
}

// Appends the figures behind the channel parameters. When they cannot be read it returns start, so
// the text already written keeps its length and the command still succeeds.
uint32_t CMediaService::GetChanRealTimeInfo(CMediaSession& session, char* buffer, uint32_t start, uint32_t size) {
    PlatformRecord<tagMEDIA_REALTIME_INFO> info;
    if (!info.Fill(session, &CMediaSession::GetRealTimeInfo, "GetRealTimeInfo fail, ssd:%u")) return start;
    const tagMEDIA_REALTIME_PART* parts = info.value->astPart;
    DumpText out(buffer, size, start);
    out.Add("\r\n\r\n--------------------RealTimeInfo--------------------\r\n");
    out.Add("--------------------Audio--------------------\r\n");
    // The parts follow the same order as the channels in GetChanParam: encoder then decoder, for
    // audio, video and aux. Reading a part through the wrong union member would print meaningless
    // numbers.
    AddAudioRt(out, "Encoder", parts[0].unInfo.stAudio);
    AddAudioRt(out, "Decoder", parts[1].unInfo.stAudio);
    AddVideoRt(out, "\r\n--------------------Video--------------------\r\n=====Encoder=====\r\n",
               parts[2].unInfo.stVideo);
    AddVideoRt(out, "=====Decoder=====\r\n", parts[3].unInfo.stVideo);
    AddVideoRt(out, "\r\n--------------------Aux--------------------\r\n=====Encoder=====\r\n", parts[4].unInfo.stVideo);
    AddVideoRt(out, "=====Decoder=====\r\n", parts[5].unInfo.stVideo);
    return out.Length();
}
