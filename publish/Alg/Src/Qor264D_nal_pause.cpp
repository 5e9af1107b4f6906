// NAL units: start-code search, the header byte and emulation-prevention removal.
#include "qor264d_common.h"

namespace qor264d {

const uint8_t* find_nal_start_code(const uint8_t* buf, int32_t len, int32_t* offset, int32_t* sc_len) {
    *offset = 0;
    *sc_len = 0;
    if (len <= 2) {
        return nullptr;
    }
    if (len == 4) {
        // Four bytes hold no room for a unit after a four-byte code.
        if (buf[0] == 0 && buf[1] == 0 && buf[2] == 1) {
            *sc_len = 3;
            return buf;
        }
        return nullptr;
    }
    for (int32_t i = 0; i + 4 <= len; ++i) {
        if (buf[i] == 0 && buf[i + 1] == 0) {
            if (buf[i + 2] == 0 && buf[i + 3] == 1) {
                *offset = i;
                *sc_len = 4;
                return buf + i;
            }
            if (buf[i + 2] == 1) {
                *offset = i;
                *sc_len = 3;
                return buf + i;
            }
        }
    }
    const int32_t last = len - 3;
    if (buf[last] == 0 && buf[last + 1] == 0 && buf[last + 2] == 1) {
        *offset = last;
        *sc_len = 3;
        return buf + last;
    }
    *offset = len - 3;
    return nullptr;
}

uint32_t PVAVCDecGetNALType(const uint8_t* nal, int32_t len, int32_t* nal_type, int32_t* nal_ref_idc) {
    if (len <= 0) {
        return QOR264D_ERR_NAL;
    }
    *nal_ref_idc = (nal[0] >> 5) & 3;
    *nal_type = nal[0] & 0x1F;
    return 0;
}

int32_t ebsp_to_rbsp(uint8_t* bytes, int32_t len) {
    int32_t zeros = 0;
    int32_t out = 0;
    int32_t i = 0;
    while (i < len) {
        if (zeros == 0 && len - i >= 8) {
            // Eight bytes without a zero after a nonzero one: none of them can be an emulation-prevention byte,
            // and they move as one word.
            uint64_t w;
            std::memcpy(&w, bytes + i, sizeof w);
            if (((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) == 0) {
                std::memcpy(bytes + out, &w, sizeof w);
                out += 8;
                i += 8;
                continue;
            }
        }
        if (zeros == 2 && bytes[i] == 0x03) {
            ++i;  // drop the emulation-prevention byte
            if (i >= len) {
                break;
            }
            // The byte after it is copied as it stands.
            bytes[out++] = bytes[i];
            zeros = bytes[i] == 0 ? 1 : 0;
            ++i;
            continue;
        }
        bytes[out++] = bytes[i];
        zeros = bytes[i] == 0 ? zeros + 1 : 0;
        ++i;
    }
    return out;
}

}  // namespace qor264d
