#!/usr/bin/env python3
"""Writes the seeds of the media fuzz targets: this library's depacketiser and start picture, the call video
library's transport targets, the call audio library's RTP, RTCP and WAV readers, and the H.264 stream parsers. Each
seed is in its target's input form: a control byte where the target has one, then the packets, pictures or units.
The H.264 units come from a stream the decoder's tests keep as a fixture."""
import os
import struct
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../.."))


def write(folder, target, name, data):
    path = os.path.join(ROOT, folder, "fuzz_seeds", target)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def rtp(seq, ts, payload, pt=96, marker=False, ssrc=0x1234, ext=None, padding=0):
    first = 0x80 | (0x10 if ext is not None else 0) | (0x20 if padding else 0)
    out = struct.pack(">BBHII", first, (0x80 if marker else 0) | pt, seq, ts, ssrc)
    if ext is not None:
        out += struct.pack(">HH", 0xBEDE, (len(ext) + 3) // 4) + ext.ljust((len(ext) + 3) // 4 * 4, b"\0")
    out += payload
    if padding:
        out += b"\0" * (padding - 1) + bytes([padding])
    return out


def rtcp(pt, count, body):
    return struct.pack(">BBH", 0x80 | count, pt, (len(body) + 4) // 4 - 1) + body


SR = rtcp(200, 1, struct.pack(">IIIIII", 0x1234, 0xE1000000, 0, 9000, 10, 1000) +
          struct.pack(">IIIIII", 0x5678, 0x01000002, 5, 0, 3, 0))
SDES = rtcp(202, 1, struct.pack(">I", 0x1234) + b"\x01\x04room\x00\x00")
TMMBR = rtcp(205, 3, struct.pack(">II", 0x1234, 0) + struct.pack(">II", 0x5678, (3 << 26) | (1000 << 9) | 40))
FIR = rtcp(206, 4, struct.pack(">II", 0x1234, 0) + struct.pack(">II", 0x5678, 1 << 24))
PLI = rtcp(206, 1, struct.pack(">II", 0x1234, 0x5678))
BYE = rtcp(203, 1, struct.pack(">I", 0x1234))


def nal_units(stream):
    units, at = [], 0
    while True:
        start = stream.find(b"\0\0\1", at)
        if start < 0:
            break
        end = stream.find(b"\0\0\1", start + 3)
        unit = stream[start + 3:end if end >= 0 else len(stream)]
        units.append(unit.rstrip(b"\0") if end >= 0 else unit)
        if end < 0:
            break
        at = end
    return units


def bmp(width, height, bits, top_down=False):
    stride = (width * bits // 8 + 3) & ~3
    pixels = bytes((x * 37 + y * 11) & 0xFF for y in range(height) for x in range(stride))
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0, len(pixels), 2835,
                       2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) + info + pixels


def wav(rate, channels, bits, samples):
    data = bytes((i * 7) & 0xFF for i in range(samples * channels * bits // 8))
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"LIST" + struct.pack("<I", 4) + b"INFO"
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    stream = open(os.path.join(ROOT, "publish/Alg/Src/test/fixtures/idc2_cavlc.264"), "rb").read()
    units = nal_units(stream)
    sps = next(u for u in units if u[0] & 0x1F == 7)
    pps = next(u for u in units if u[0] & 0x1F == 8)
    idr = next(u for u in units if u[0] & 0x1F == 5)
    slice_p = next((u for u in units if u[0] & 0x1F == 1), idr)

    # The stream parsers: SPS/PPS split by the first byte, slice headers after log2_max_frame_num_minus4.
    alg = "publish/Alg/Src/test"
    write(alg, "qor264dec_fuzz_spspps", "sps_pps", bytes([len(sps) + 1]) + sps + pps)
    write(alg, "qor264dec_fuzz_spspps", "sps_only", b"\0" + sps)
    write(alg, "qor264dec_fuzz_slice_header", "idr", b"\0" + idr[:64])
    write(alg, "qor264dec_fuzz_slice_header", "p_slice", b"\x04" + slice_p[:64])

    # A decoder's network input: a kind byte (low bit RTCP) and a 16-bit length before each packet.
    def framed(packets):
        return b"".join(struct.pack(">BH", kind, len(p)) + p for kind, p in packets)
    head = idr[:1]
    chunks = [idr[1:][i:i + 400] for i in range(0, min(len(idr) - 1, 1200), 400)]
    fu = [rtp(3 + i, 3000, bytes([(head[0] & 0xE0) | 28, (0x80 if i == 0 else 0) | (0x40 if i == len(chunks) - 1 else 0)
                                  | (head[0] & 0x1F)]) + c, marker=i == len(chunks) - 1) for i, c in enumerate(chunks)]
    stap = rtp(1, 3000, b"\x78" + struct.pack(">H", len(sps)) + sps + struct.pack(">H", len(pps)) + pps)
    vimo = "platform/VIMO_Video/test"
    write(vimo, "vimo_fuzz_depacketize", "stap_fu", framed([(0, stap)] + [(0, p) for p in fu] + [(1, SR + SDES)]))
    write(vimo, "vimo_fuzz_depacketize", "single_padding",
          framed([(0, rtp(1, 0, sps)), (0, rtp(2, 0, pps, padding=4)), (0, rtp(3, 3000, slice_p[:300], marker=True))]))
    write(vimo, "vimo_fuzz_picture", "bgr24", bmp(5, 3, 24))
    write(vimo, "vimo_fuzz_picture", "bgra32_top_down", bmp(4, 4, 32, top_down=True))

    video = "service/call/mediaservice/media/src/video/test"
    write(video, "call_video_fuzz_bmp", "bgr24", bmp(6, 4, 24))
    write(video, "call_video_fuzz_bmp", "bgra32", bmp(2, 2, 32))
    packet = rtp(7, 9000, slice_p[:200], ext=b"\x10\x01\x22\x02\x33\x44")
    write(video, "call_video_fuzz_rtp_ext", "one_byte_ext", b"\x01" + packet)
    write(video, "call_video_fuzz_rtp_ext", "plain", b"\x03" + rtp(8, 9000, slice_p[:100]))
    write(video, "call_video_fuzz_rtcp_split", "compound", b"\x08" + SR + SDES + TMMBR + FIR)
    write(video, "call_video_fuzz_rtcp_split", "one_slot", b"\x01" + SR + PLI + BYE)
    one = SR + TMMBR
    write(video, "call_video_fuzz_rtcp_merge", "three_streams", b"\x03\x20" + one * 3)
    write(video, "call_video_fuzz_rtcp_merge", "tight_room", b"\x02\x01" + one + SR + SDES)
    write(video, "call_video_fuzz_svc_rtcp_check", "tmmbr_fir", SR + TMMBR + FIR)
    write(video, "call_video_fuzz_svc_rtcp_check", "pli", PLI + BYE)
    write(video, "call_video_fuzz_srtp_unprotect", "rtp_tag", b"\x00" + rtp(9, 1, slice_p[:120]) + b"\xaa" * 10)
    write(video, "call_video_fuzz_srtp_unprotect", "mki", b"\x01" + rtp(10, 2, slice_p[:60], ssrc=0x11111111) +
          b"\0\0\0\1" + b"\xbb" * 10)
    write(video, "call_video_fuzz_srtp_unprotect", "srtcp", b"\x00" + SR + b"\x80\0\0\1" + b"\xcc" * 10)
    write(video, "call_video_fuzz_recv", "rtp", b"\x00" + rtp(11, 3, slice_p[:200], ssrc=0x22222222))
    write(video, "call_video_fuzz_recv", "svc_rtp", b"\x01" + rtp(12, 3, slice_p[:200], ssrc=0x33333333,
                                                                 ext=b"\x10\x05"))
    write(video, "call_video_fuzz_recv", "rtcp", b"\x05" + SR + TMMBR + FIR)

    audio = "platform/kelto_call_audio/test"
    write(audio, "kelto_call_audio_rtp_fuzz", "pcmu", rtp(1, 160, b"\xff" * 160, pt=0))
    write(audio, "kelto_call_audio_rtp_fuzz", "ext_padding", rtp(2, 320, b"\x7f" * 40, pt=8, ext=b"\x10\x01",
                                                                 padding=3))
    write(audio, "kelto_call_audio_rtcp_fuzz", "sr_sdes_bye", SR + SDES + BYE)
    write(audio, "kelto_call_audio_rtcp_fuzz", "rr", rtcp(201, 1, struct.pack(">I", 1) + SR[28:52]))
    write(audio, "kelto_call_audio_wav_fuzz", "mono8k", wav(8000, 1, 16, 80))
    write(audio, "kelto_call_audio_wav_fuzz", "stereo16k", wav(16000, 2, 16, 64))
    write(audio, "kelto_call_audio_wav_fuzz", "u8_44k", wav(44100, 1, 8, 100))


if __name__ == "__main__":
    sys.exit(main())
