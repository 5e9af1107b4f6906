// The fixture of the audio adapter tests: the fake audio engine bound, the post function installed and the real
// media thread running.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MediaAudio.h"
#include "MediaFrame.h"
#include "Media_callfunc.h"
#include "media_test_support.h"
#include "testkit/fake_media_engine.h"

namespace mediatest {

class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureSystem();
        RouteLogToHost();
        ASSERT_EQ(0, MediaEngineLoadFrom(MediaAudioEngineLib(), EngineDir("complete").c_str()));
        engine = std::make_unique<testkit::FakeMediaEngine>(EngineDir("complete") + "libkelto_call_audio.so");
        ASSERT_TRUE(engine->Loaded());
        engine->Reset();
        CAudio::SetAudioITMSGCallback(CMediaService::MediaSendAsynMsgToSelfCallBack);
        ASSERT_EQ(0, Msg().Init());
    }
    void TearDown() override {
        EXPECT_EQ(0, Msg().Finish());
        CAudio::SetAudioITMSGCallback(nullptr);
        engine.reset();
        MediaunLoadAudio();
        StopLog();
    }
    static CMediaMsg& Msg() { return *GetMediaServiceGlobal()->m_pMediaMsg; }
    // The calls of name once at least count have arrived.
    std::vector<FakeEngineCall> WaitCalls(const std::string& name, size_t count) {
        WaitFor([&] { return engine->CallsOf(name).size() >= count; });
        return engine->CallsOf(name);
    }
    // The one call of name, once it has arrived.
    FakeEngineCall Only(const std::string& name) {
        EXPECT_TRUE(WaitFor([&] { return engine->CallsOf(name).size() == 1; })) << name;
        auto calls = engine->CallsOf(name);
        return calls.empty() ? FakeEngineCall{} : calls[0];
    }
    // Index among all calls of the nth call of name; -1 when there is none.
    int CallIndex(const std::string& name, size_t nth = 0) {
        auto calls = engine->Calls();
        size_t seen = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (name == calls[i].name && seen++ == nth) return static_cast<int>(i);
        }
        return -1;
    }

    CAudio audio;
    std::unique_ptr<testkit::FakeMediaEngine> engine;
};

} // namespace mediatest
