// H.264 over RTP on the receiving side: sequence order, then access units (see RtpDepacketizer in vimo_internal.h).
#include <string.h>

#include "vimo_internal.h"

namespace vimo {
namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
constexpr uint8_t kNalStapA = 24, kNalFuA = 28, kNalIdr = 5;

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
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
    const uint16_t seq = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
    const uint32_t ssrc = Be32(packet + 8);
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
            const uint32_t firstTs = Be32(first->second.data() + 4);
            const uint32_t lastTs = Be32(pending_.rbegin()->second.data() + 4);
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
    const bool marker = (p[1] & 0x80) != 0;
    const uint8_t type = p[1] & 0x7f;
    const uint32_t timestamp = Be32(p + 4);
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
        at += 4 + 4u * (static_cast<size_t>(p[at + 2]) << 8 | p[at + 3]);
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
        size_t i = 1;
        if (i >= size) broken_ = true;
        while (i < size) {
            if (i + 2 > size) {
                broken_ = true;
                break;
            }
            const size_t n = static_cast<size_t>(payload[i]) << 8 | payload[i + 1];
            i += 2;
            if (n == 0 || n > size - i || (payload[i] & 0x80) != 0 || (payload[i] & 0x1f) == 0) {
                broken_ = true;
                break;
            }
            AddNal(payload + i, n);
            i += n;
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
