// H.264 over RTP (RFC 6184): single NAL unit packets and FU-A fragments, and RTCP sender reports with a CNAME
// (RFC 3550).
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <random>

#include "vimo_internal.h"
#include "wirebytes/wire_bytes.h"

namespace vimo {
namespace {

constexpr size_t kRtpHeader = RtpPacketizer::kHeaderBytes;
constexpr uint8_t kFuA = 28;
constexpr uint32_t kNtpEpochOffset = 2208988800u;  // seconds from 1900 to 1970

// The position of the next start code (00 00 01) at or after from, or length when none: the 01 bytes are found
// with memchr, which is fast over coded data (few 01 bytes, and never behind two zero bytes inside a NAL unit).
size_t FindStart(const uint8_t* data, size_t length, size_t from) {
    size_t i = from + 2;
    while (i < length) {
        const void* one = memchr(data + i, 1, length - i);
        if (one == nullptr) return length;
        i = static_cast<size_t>(static_cast<const uint8_t*>(one) - data);
        if (data[i - 1] == 0 && data[i - 2] == 0) return i - 2;
        ++i;
    }
    return length;
}

// The next NAL unit of an Annex-B stream at or after pos: its start and end (trailing zero bytes, which belong to
// the next start code, left out); false when none is left.
bool NextNal(const uint8_t* data, size_t length, size_t& pos, size_t& begin, size_t& end) {
    for (;;) {
        const size_t start = FindStart(data, length, pos);
        if (start >= length) return false;
        begin = start + 3;
        end = begin < length ? FindStart(data, length, begin) : length;
        pos = end;
        while (end > begin && data[end - 1] == 0) --end;
        if (end > begin) return true;  // empty units (two start codes in a row) are skipped
    }
}

}  // namespace

RtpPacketizer::RtpPacketizer() {
    std::random_device random;
    ssrc_ = random();
    sequence_ = static_cast<uint16_t>(random());
    timeBase_ = random();
    snprintf(cname_, sizeof cname_, "vimo-%08x", ssrc_);
}

void RtpPacketizer::SetSsrc(uint32_t ssrc) {
    ssrc_ = ssrc;
    snprintf(cname_, sizeof cname_, "vimo-%08x", ssrc_);
}

void RtpPacketizer::Header(uint8_t* p, uint32_t payloadType, bool marker, uint32_t timestamp) {
    wirebytes::Writer w(p, kHeaderBytes);
    w.u8(0x80);
    w.u8(static_cast<uint8_t>((marker ? 0x80 : 0) | (payloadType & 0x7F)));
    w.be16(sequence_++);
    w.be32(timestamp);
    w.be32(ssrc_);
}

void RtpPacketizer::Packetize(const uint8_t* unit, size_t length, uint64_t timeMs, uint32_t payloadType, uint32_t mtu,
                              PacketSink sink, void* context) {
    nals_.clear();
    size_t pos = 0, begin = 0, end = 0;
    while (NextNal(unit, length, pos, begin, end)) nals_.emplace_back(begin, end);
    PacketizeNals(unit, nals_, timeMs, payloadType, mtu, sink, context);
}

void RtpPacketizer::PacketizeNals(const uint8_t* unit, const std::vector<std::pair<size_t, size_t>>& nals,
                                  uint64_t timeMs, uint32_t payloadType, uint32_t mtu, PacketSink sink, void* context) {
    if (mtu == 0) mtu = 1200;
    if (mtu < kRtpHeader + 3) mtu = kRtpHeader + 3;  // room for a fragment's two bytes and one of payload
    const size_t maxPayload = mtu - kRtpHeader;
    buffer_.resize(mtu);
    uint8_t* p = buffer_.data();
    const uint32_t timestamp = TimestampOf(timeMs);
    for (size_t n = 0; n < nals.size(); ++n) {
        const uint8_t* nal = unit + nals[n].first;
        const size_t size = nals[n].second - nals[n].first;
        if (size == 0) continue;
        const bool lastNal = n + 1 == nals.size();
        if (size <= maxPayload || singleNalOnly_) {
            if (kRtpHeader + size > buffer_.size()) {
                buffer_.resize(kRtpHeader + size);
                p = buffer_.data();
            }
            Header(p, payloadType, lastNal, timestamp);
            memcpy(p + kRtpHeader, nal, size);
            Sent(size);
            sink(context, p, kRtpHeader + size);
            continue;
        }
        // FU-A: the NAL header's F and NRI bits in the indicator, its type in the fragment header.
        const uint8_t indicator = static_cast<uint8_t>((nal[0] & 0xE0) | kFuA);
        const size_t chunk = maxPayload - 2;
        for (size_t at = 1; at < size; at += chunk) {
            const size_t take = size - at < chunk ? size - at : chunk;
            const bool first = at == 1, last = at + take == size;
            Header(p, payloadType, lastNal && last, timestamp);
            p[kRtpHeader] = indicator;
            p[kRtpHeader + 1] = static_cast<uint8_t>((first ? 0x80 : 0) | (last ? 0x40 : 0) | (nal[0] & 0x1F));
            memcpy(p + kRtpHeader + 2, nal + at, take);
            Sent(take + 2);
            sink(context, p, kRtpHeader + 2 + take);
        }
    }
}

size_t RtpPacketizer::SenderReport(uint8_t* out, size_t capacity, uint64_t nowMs) const {
    const size_t cnameLength = strlen(cname_);
    // SDES: header, SSRC, CNAME item (type, length, text), end item, padded to 4 bytes.
    const size_t sdes = (4 + 4 + 2 + cnameLength + 1 + 3) & ~static_cast<size_t>(3);
    const size_t total = 28 + sdes;
    if (out == nullptr || capacity < total) return 0;
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const uint32_t ntpSeconds = static_cast<uint32_t>(wall.tv_sec) + kNtpEpochOffset;
    const uint32_t ntpFraction = static_cast<uint32_t>((static_cast<uint64_t>(wall.tv_nsec) << 32) / 1000000000u);
    wirebytes::Writer w(out, total);
    w.u8(0x80);
    w.u8(200);
    w.be16(6);
    w.be32(ssrc_);
    w.be32(ntpSeconds);
    w.be32(ntpFraction);
    w.be32(TimestampOf(nowMs));
    w.be32(packets_);
    w.be32(octets_);
    w.u8(0x81);
    w.u8(202);
    w.be16(static_cast<uint16_t>(sdes / 4 - 1));
    w.be32(ssrc_);
    w.u8(1);  // CNAME
    w.u8(static_cast<uint8_t>(cnameLength));
    w.bytes(cname_, cnameLength);
    w.zeros(total - w.offset());  // the end item and the padding
    return w.ok() ? total : 0;
}

}  // namespace vimo
