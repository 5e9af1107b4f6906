/*
 * Answers questions about sound devices over one connection shared by the process. The queries go
 * through WithSound(), which fetches that connection and repeats the query once if the server was
 * lost. AudioDevice holds an index and a side and asks the server afresh for volume, channels and
 * name, but keeps the layer name and stream format from its last successful UpdateFormat().
 */
#include "AudioDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "system_sound/system_sound.h"

namespace {

// Covers opening and closing the connection. A reset closes it, so the pointer has to be fetched
// again afterwards, as WithSound() does.
std::mutex g_contextMutex;
ss_context* g_context = nullptr;

// Runs a query on the shared connection, once more on a fresh one when the server was lost meanwhile.
template <class F>
int WithSound(F query) {
    ss_context* c = SharedSoundContext();
    if (c == nullptr) return SS_ERR_NO_SERVER;
    // The query may run twice, so it must be able to start over. Codes other than SS_ERR_NO_SERVER
    // are returned without a retry.
    int rc = query(c);
    if (rc == SS_ERR_NO_SERVER) {
        ResetSharedSoundContext();
        c = SharedSoundContext();
        if (c == nullptr) return SS_ERR_NO_SERVER;
        rc = query(c);
    }
    return rc;
}

int Kind(bool isInput) { return isInput ? SS_INPUT : SS_OUTPUT; }

}  // namespace

ss_context* SharedSoundContext() {
    std::lock_guard<std::mutex> lock(g_contextMutex);
    if (g_context == nullptr && ss_open(&g_context) != SS_OK) g_context = nullptr;
    return g_context;
}

void ResetSharedSoundContext() {
    std::lock_guard<std::mutex> lock(g_contextMutex);
    ss_close(g_context);
    g_context = nullptr;
}

bool AudioDevice::Info(ss_device_info* info) const {
    return Valid() &&
           WithSound([&](ss_context* c) { return ss_device_by_index(c, Kind(mIsInput), mID, info); }) == SS_OK;
}

void AudioDevice::Init(AudioDeviceID id, bool isInput) {
    mID = id;
    mIsInput = isInput;
    mLayerName.clear();
    mSafetyOffset = 0;
    // Zeroing the format lets UpdateFormat() take the new device's own rate, not the previous
    // one's.
    mFormat = AudioStreamFormat();
    if (!Valid()) return;
    UpdateFormat();
}

void AudioDevice::UpdateFormat() {
    ss_device_info info{};
    // A device that is gone leaves the last name and format in place.
    if (!Info(&info)) return;
    mLayerName = info.name;
    // A rate once set is kept: after SetSampleRate() a 44,100 Hz device stays at 48,000 through
    // later updates.
    const double rate = mFormat.sampleRate != 0 ? mFormat.sampleRate : info.rate;
    mFormat.sampleRate = rate;
    mFormat.formatId = SS_FORMAT_FLOAT32;
    // The terminal takes stereo: an input of more channels (a surround output's monitor) is recorded as its fold,
    // so that its centre and surrounds reach the terminal too.
    const uint32_t channels = mIsInput ? std::min<uint32_t>(info.channels, 2) : info.channels;
    mFormat.channelsPerFrame = channels;
    mFormat.bitsPerChannel = 32;
    // A six-channel monitor is cut to 2 channels, so 8 bytes a frame; a six-channel output keeps
    // 24.
    mFormat.bytesPerFrame = 4 * channels;
    mFormat.framesPerPacket = 1;
    mFormat.bytesPerPacket = mFormat.bytesPerFrame;
}

void AudioDevice::SetBufferSize(uint32_t frames) {
    if (frames > 0) mBufferSizeFrames = frames;
}

int AudioDevice::SetSampleRate(double /*rate*/) {
    if (!Valid()) return SS_ERR_NO_DEVICE;
    mFormat.sampleRate = 48000.0;
    UpdateFormat();
    return SS_OK;
}

bool AudioDevice::IsVolumeAvailableForMaster() const { return CountChannels() > 0; }

bool AudioDevice::IsVolumeAvailableForChannels() const { return CountChannels() > 1; }

void AudioDevice::SetVolumeScalar(double scalar) {
    if (!Valid()) return;
    WithSound([&](ss_context* c) {
        // The volume call takes a name, so the index is resolved in the same query and a retry
        // repeats both steps.
        ss_device_info info{};
        const int rc = ss_device_by_index(c, Kind(mIsInput), mID, &info);
        return rc != SS_OK ? rc : ss_set_volume(c, Kind(mIsInput), info.name, scalar);
    });
}

double AudioDevice::GetVolumeScalar() const {
    ss_device_info info{};
    if (!Info(&info)) return 0;
    return info.volume_scalar;
}

double AudioDevice::GetVolumeDB() const {
    ss_device_info info{};
    if (!Info(&info)) return 0;
    return info.volume_db;
}

int AudioDevice::CountChannels() const {
    ss_device_info info{};
    if (!Info(&info)) return 0;
    return static_cast<int>(info.channels);
}

char* AudioDevice::GetName(char* buf, uint32_t len) const {
    if (buf == nullptr || len == 0) return buf;
    // Terminated before the lookup, so a failed one leaves an empty string.
    buf[0] = '\0';
    ss_device_info info{};
    if (Info(&info)) {
        std::snprintf(buf, len, "%s", info.description);
    }
    return buf;
}

AudioDeviceList::AudioDeviceList(bool inputs) : mInputs(inputs) { BuildList(); }

void AudioDeviceList::BuildList() {
    mDevices.clear();
    std::vector<ss_device_info> infos;
    WithSound([&](ss_context* c) {
        size_t count = 0;
        int rc = ss_list_devices(c, Kind(mInputs), nullptr, 0, &count);
        if (rc != SS_OK) return rc;
        infos.resize(count);
        rc = ss_list_devices(c, Kind(mInputs), infos.data(), infos.size(), &count);
        // The list can change between the two calls. With room for 3 and a count of 4, 3 are kept;
        // with a count of 2, the unfilled third is dropped.
        infos.resize(std::min(count, infos.size()));
        return rc;
    });
    for (const auto& info : infos) {
        Device d{};
        // At most 63 bytes of the description plus the terminator fill the 64-byte field.
        std::snprintf(d.mName, sizeof(d.mName), "%.63s", info.description);
        d.mID = info.index;
        mDevices.push_back(d);
    }
}
