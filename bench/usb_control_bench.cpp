// The dongle controller against the fake dongle: latency from write2USB to the device write, and from an input
// report to the projection client's hand-over (2002 at once, 2001 through the projection loop), as median and
// 99th percentile over many messages sent one at a time; and reports handed over per second. No peer: the
// figures stand alone.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_main.h"
#include "fake_dongle.h"
#include "plumet/USBcontrol.h"

namespace {

namespace fd = velkaro::testkit::fake_dongle;
using Clock = std::chrono::steady_clock;

std::vector<uint8_t> Report(uint16_t type) {
    std::vector<uint8_t> r(1024, 0);
    r[0] = static_cast<uint8_t>(type & 0xff);
    r[1] = static_cast<uint8_t>(type >> 8);
    return r;
}

void Percentiles(benchmark::State& state, std::vector<double>& microseconds) {
    if (microseconds.empty()) return;
    std::sort(microseconds.begin(), microseconds.end());
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    state.counters["p99_us"] = microseconds[std::min(microseconds.size() - 1, microseconds.size() * 99 / 100)];
}

USBcontrol* Controller(benchmark::State& state) {
    fd::Reset();
    USBcontrol* control = USBcontrol::getInstance();
    if (control == nullptr) state.SkipWithError("the controller did not open");
    return control;
}

void Write2UsbToDeviceWrite(benchmark::State& state) {
    USBcontrol* control = Controller(state);
    if (control == nullptr) return;
    uint8_t message[USBcontrol::kMessageSize] = {0xDD, 0x05};
    std::vector<double> latencies;
    size_t sent = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        control->write2USB(1501, message, sizeof message);
        if (!fd::WaitWrites(++sent, std::chrono::seconds(5))) {
            state.SkipWithError("a write did not arrive");
            break;
        }
        const auto written = fd::LastWrite().when;
        latencies.push_back(std::chrono::duration<double, std::micro>(written - t0).count());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        if (sent == 1024) {
            fd::ClearCaptures();  // keeps the capture list short
            sent = 0;
        }
    }
    Percentiles(state, latencies);
    USBcontrol::releaseInstance();
}

void ReportToHandover(benchmark::State& state) {
    const uint16_t type = static_cast<uint16_t>(state.range(0));
    if (Controller(state) == nullptr) return;
    const std::vector<uint8_t> report = Report(type);
    std::vector<double> latencies;
    size_t handed = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        fd::PushReport(report);
        if (!fd::WaitHandovers(++handed, std::chrono::seconds(5))) {
            state.SkipWithError("a report was not handed over");
            break;
        }
        const auto when = fd::LastHandover().when;
        latencies.push_back(std::chrono::duration<double, std::micro>(when - t0).count());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        if (handed == 1024) {
            fd::ClearCaptures();
            handed = 0;
        }
    }
    Percentiles(state, latencies);
    USBcontrol::releaseInstance();
}

// Batches of 30 reports (within what the read layer keeps waiting), the next batch once the last was handed over.
void ReportsPerSecond(benchmark::State& state) {
    if (Controller(state) == nullptr) return;
    const std::vector<uint8_t> report = Report(2002);
    constexpr int kBatch = 30;
    size_t handed = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) fd::PushReport(report);
        handed += kBatch;
        if (!fd::WaitHandovers(handed, std::chrono::seconds(5))) {
            state.SkipWithError("reports were not handed over");
            break;
        }
        if (handed >= 3000) {
            fd::ClearCaptures();
            handed = 0;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
    USBcontrol::releaseInstance();
}

BENCHMARK(Write2UsbToDeviceWrite)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReportToHandover)->Arg(2002)->Arg(2001)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReportsPerSecond)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return velkaro::bench::runAll(argc, argv); }
