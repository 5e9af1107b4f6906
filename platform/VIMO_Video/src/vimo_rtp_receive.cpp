// H.264 over RTP on the receiving side: sequence order, then access units (see RtpDepacketizer in vimo_internal.h).
#include <string.h>

#include "vimo_internal.h"
#include "wirebytes/wire_bytes.h"

namespace vimo {
namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
constexpr uint8_t kNalStapA = 24, kNalFuA = 28, kNalIdr = 5;

// The RTP timestamp of a packet kept while it waits for its turn (at least a fixed header long).
uint32_t TimestampOf(const std::vector<uint8_t>& packet) {
    wirebytes::Reader r(packet.data(), packet.size());
    r.skip(4);
    return r.be32();
}

}  // namespace

void RtpDepacketizer::Reset() {
    started_ = false;
    pending_.clear();
    unit_ = Unit{};
    building_ = broken_ = inFragment_ = skipping_ = false;
}

void RtpDepacketizer::Recycle(Unit&& unit) {
    if (unit.bytes.capacity() <= spare_.bytes.capacity()) return;
    spare_.bytes = std::move(unit.bytes);
    spare_.nals = std::move(unit.nals);
    spare_.bytes.clear();
    spare_.nals.clear();
}

// Both flattened: vector::insert serves any position and stays a call at -O2; inlined, as at -O3, an append with room
// left is one copy.
[[gnu::flatten]] void RtpDepacketizer::AddNal(const uint8_t* data, size_t length) {
    unit_.bytes.insert(unit_.bytes.end(), kStartCode, kStartCode + 4);
    const size_t begin = unit_.bytes.size();
    unit_.bytes.insert(unit_.bytes.end(), data, data + length);
    unit_.nals.emplace_back(begin, unit_.bytes.size());
    if ((data[0] & 0x1f) == kNalIdr) unit_.idr = true;
}

[[gnu::flatten]] void RtpDepacketizer::ExtendNal(const uint8_t* data, size_t length) {
    unit_.bytes.insert(unit_.bytes.end(), data, data + length);
    unit_.nals.back().second = unit_.bytes.size();
}

// Ends the unit being built: a whole one goes out, a broken one counts as a loss.
void RtpDepacketizer::Finish(std::vector<Unit>& units, Result& result) {
    if (building_) {
        if (broken_ || inFragment_ || unit_.nals.empty()) {
            ++result.lost;
        } else {
            units.push_back(std::move(unit_));
            unit_ = Unit{};
        }
    }
    unit_.bytes.clear();
    unit_.nals.clear();
    unit_.timestamp = 0;
    unit_.idr = false;
    building_ = broken_ = inFragment_ = false;
}

void RtpDepacketizer::Push(const uint8_t* packet, size_t length, std::vector<Unit>& units, Result& result) {
    if (packet == nullptr || length < 12 || (packet[0] >> 6) != 2) {
        ++result.dropped;
        return;
    }
    wirebytes::Reader head(packet, length);
    head.skip(2);
    const uint16_t seq = head.be16();
    head.skip(4);
    const uint32_t ssrc = head.be32();
    if (!started_ || ssrc != ssrc_) {
        // A new sender (or its first packet) starts afresh: what was buffered belongs to the old one.
        if (started_) Finish(units, result);
        pending_.clear();
        started_ = true;
        ssrc_ = ssrc;
        next_ = seq;
    }
    // Extend the 16-bit number next to the one expected.
    const int16_t delta = static_cast<int16_t>(seq - static_cast<uint16_t>(next_));
    const int64_t ext = static_cast<int64_t>(next_) + delta;
    if (delta < 0 || ext < 0 || pending_.count(static_cast<uint32_t>(ext)) != 0) {
        ++result.dropped;  // duplicate, or too late: its place was given up
        return;
    }
    ++received_;
    if (delta == 0 && pending_.empty()) {  // the usual case: next in order, nothing waiting
        ++next_;
        Take(packet, length, units, result);
        return;
    }
    pending_.emplace(static_cast<uint32_t>(ext), std::vector<uint8_t>(packet, packet + length));
    for (;;) {
        auto first = pending_.begin();
        if (first == pending_.end()) break;
        if (first->first != next_) {
            // A gap: wait while the window holds, then give up on the missing numbers.
            const uint32_t firstTs = TimestampOf(first->second);
            const uint32_t lastTs = TimestampOf(pending_.rbegin()->second);
            const bool spanFull = windowTicks_ != 0 && static_cast<int32_t>(lastTs - firstTs) > 0 &&
                                  static_cast<uint32_t>(lastTs - firstTs) > windowTicks_;
            if (pending_.size() <= windowPackets_ && !spanFull) break;
            result.lost += first->first - next_;
            // The rest of a unit that lost a packet is dropped with it.
            skipping_ = building_;
            skipTs_ = unit_.timestamp;
            broken_ = building_;
            Finish(units, result);
            next_ = first->first;
        }
        std::vector<uint8_t> taken = std::move(first->second);
        pending_.erase(first);
        ++next_;
        Take(taken.data(), taken.size(), units, result);
    }
}

// One packet in sequence order.
void RtpDepacketizer::Take(const uint8_t* p, size_t length, std::vector<Unit>& units, Result& result) {
    wirebytes::Reader head(p, length);
    head.skip(1);
    const uint8_t second = head.u8();
    head.skip(2);
    const uint32_t timestamp = head.be32();
    const bool marker = (second & 0x80) != 0;
    const uint8_t type = second & 0x7f;
    size_t at = 12 + 4u * (p[0] & 0x0f);
    if (at >= length) {  // the CSRC list runs past the packet
        ++result.dropped;
        return;
    }
    if ((p[0] & 0x20) != 0) {  // padding: the last byte counts it
        const uint8_t pad = p[length - 1];
        if (pad == 0 || pad > length - at) {
            ++result.dropped;
            return;
        }
        length -= pad;
    }
    if ((p[0] & 0x10) != 0) {  // header extension
        if (at + 4 > length) {
            ++result.dropped;
            return;
        }
        wirebytes::Reader extension(p + at, length - at);
        extension.skip(2);
        at += 4 + 4u * size_t{extension.be16()};
    }
    if (at >= length) {
        ++result.dropped;
        return;
    }
    if (!types_.empty() && memchr(types_.data(), type, types_.size()) == nullptr) {
        ++result.dropped;
        return;
    }
    if (skipping_) {
        if (timestamp == skipTs_) {
            if (marker) skipping_ = false;
            return;
        }
        skipping_ = false;
    }
    if (building_ && timestamp != unit_.timestamp) Finish(units, result);  // the marker was lost
    if (!building_) {
        building_ = true;
        unit_.timestamp = timestamp;
        if (unit_.bytes.capacity() == 0) {
            unit_.bytes.swap(spare_.bytes);
            unit_.nals.swap(spare_.nals);
        }
    }
    const uint8_t* payload = p + at;
    const size_t size = length - at;
    result.payloadBytes += size;
    const uint8_t nal = payload[0] & 0x1f;
    if ((payload[0] & 0x80) != 0 || nal == 0) {
        broken_ = true;  // forbidden bit, or type 0
    } else if (nal < kNalStapA) {
        if (inFragment_) broken_ = true;
        AddNal(payload, size);
    } else if (nal == kNalStapA) {
        if (inFragment_) broken_ = true;
        // Each aggregated unit: its 16-bit size, then the unit.
        wirebytes::Reader aggregated(payload + 1, size - 1);
        if (aggregated.left() == 0) broken_ = true;
        while (aggregated.left() > 0) {
            const size_t n = aggregated.be16();
            const uint8_t* unit = aggregated.take(n);
            if (!aggregated.ok() || n == 0 || (unit[0] & 0x80) != 0 || (unit[0] & 0x1f) == 0) {
                broken_ = true;
                break;
            }
            AddNal(unit, n);
        }
    } else if (nal == kNalFuA) {
        if (size < 3) {
            broken_ = true;
        } else {
            const bool start = (payload[1] & 0x80) != 0, end = (payload[1] & 0x40) != 0;
            const uint8_t inner = payload[1] & 0x1f;
            if (start) {
                if (inFragment_ || inner == 0 || inner >= kNalStapA) broken_ = true;
                const uint8_t header = static_cast<uint8_t>((payload[0] & 0xe0) | inner);
                AddNal(&header, 1);
                inFragment_ = true;
            } else if (!inFragment_) {
                broken_ = true;  // a middle or end without its start
            }
            if (inFragment_) {
                ExtendNal(payload + 2, size - 2);
                if (end) inFragment_ = false;
            }
        }
    } else {
        broken_ = true;  // STAP-B, MTAP, FU-B and reserved types are not spoken here
    }
    if (marker) Finish(units, result);
}

}  // namespace vimo
