// H.264 elementary stream files read by ffprobe and decoded by ffmpeg, for tests of recordings.
#ifndef VELKARO_TESTKIT_H264PROBE_H
#define VELKARO_TESTKIT_H264PROBE_H

#include <stdio.h>

#include <string>

#include "testkit/pcap.h"

namespace velkaro::testkit {

struct H264Probe {
    bool read = false;  // ffprobe found a video stream
    unsigned width = 0, height = 0, frames = 0;
};

// What ffprobe finds in an Annex-B H.264 file: the stream's size and the number of frames it decodes.
inline H264Probe ProbeH264(const std::string& path) {
    const std::string out = Output("ffprobe -v error -f h264 -count_frames -select_streams v:0 -show_entries "
                                   "stream=width,height,nb_read_frames -of csv=p=0 '" + path + "' 2>/dev/null");
    H264Probe probe;
    probe.read = sscanf(out.c_str(), "%u,%u,%u", &probe.width, &probe.height, &probe.frames) == 3;
    return probe;
}

// ffmpeg's complaints while decoding the whole file (empty: decoded cleanly); "failed" when ffmpeg ended with an
// error.
inline std::string DecodeH264Errors(const std::string& path) {
    const std::string out = Output("ffmpeg -nostdin -v error -f h264 -i '" + path + "' -f null - 2>&1 || echo failed");
    return out;
}

}  // namespace velkaro::testkit

#endif
