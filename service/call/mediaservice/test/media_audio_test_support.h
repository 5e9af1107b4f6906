// The fixtures of the adapter tests: the fake engine bound, the post function installed and the real
// media thread running.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MediaAudio.h"
#include "MediaVideo.h"
#include "MediaFrame.h"
#include "MediaServiceImpl.h"
#include "Media_callfunc.h"
#include "media_test_support.h"
#include "testkit/fake_media_engine.h"

namespace mediatest {

// The engine library bound from the fake folder, the adapter's post function installed and the real media thread
// running; the calls the fake recorded are read through `engine`.
class EngineTest : public ::testing::Test {
protected:
    EngineTest(MediaEngineLib& (*lib)(), const char* fileName, void (*setPost)(PFN_MEDIA_SEND_MSG_TO_SELF))
        : m_lib(lib), m_fileName(fileName), m_setPost(setPost) {}
    void SetUp() override {
        EnsureSystem();
        RouteLogToHost();
        ASSERT_EQ(0, MediaEngineLoadFrom(m_lib(), EngineDir("complete").c_str()));
        engine = std::make_unique<testkit::FakeMediaEngine>(EngineDir("complete") + m_fileName);
        ASSERT_TRUE(engine->Loaded());
        engine->Reset();
        m_setPost(CMediaService::MediaSendAsynMsgToSelfCallBack);
        ASSERT_EQ(0, Msg().Init());
    }
    void TearDown() override {
        EXPECT_EQ(0, Msg().Finish());
        m_setPost(nullptr);
        engine.reset();
        MediaEngineUnload(m_lib());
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

    std::unique_ptr<testkit::FakeMediaEngine> engine;

private:
    MediaEngineLib& (*m_lib)();
    const char* m_fileName;
    void (*m_setPost)(PFN_MEDIA_SEND_MSG_TO_SELF);
};

class AudioEngineTest : public EngineTest {
protected:
    AudioEngineTest() : EngineTest(MediaAudioEngineLib, "libkelto_call_audio.so", CAudio::SetAudioITMSGCallback) {}

    CAudio audio;
};

class VideoEngineTest : public EngineTest {
protected:
    VideoEngineTest() : EngineTest(MediaVideoEngineLib, "libkelto_call_video.so", CVideo::SetVideoITMSGCallback) {}

    CVideo video{0};
    CVideo data{1};
};

// An engine test with a service of its own as the running one, so that sessions reach its adapters.
template <class Base>
class WithService : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        m_previous = GetMediaServiceGlobal()->m_pMediaService;
        m_service = std::make_unique<CMediaService>();
        GetMediaServiceGlobal()->m_pMediaService = m_service.get();
    }
    void TearDown() override {
        GetMediaServiceGlobal()->m_pMediaService = m_previous;
        m_service.reset();
        Base::TearDown();
    }
    std::unique_ptr<CMediaService> m_service;
    CMediaService* m_previous = nullptr;
};

// A service of its own with the interface marked initialised, so the exported calls pass their flag test.
template <class Base>
class InitialisedService : public WithService<Base> {
protected:
    void SetUp() override {
        WithService<Base>::SetUp();
        g_bInitial = true;
    }
    void TearDown() override {
        g_bInitial = false;
        WithService<Base>::TearDown();
    }
};

// Both fake engines bound (the call-video engine as `engine`, the audio engine as `audio`, each adapter's post
// function installed) and a service of its own marked initialised.
class BothEnginesTest : public InitialisedService<VideoEngineTest> {
protected:
    void SetUp() override {
        InitialisedService<VideoEngineTest>::SetUp();
        ASSERT_EQ(0, MediaEngineLoadFrom(MediaAudioEngineLib(), EngineDir("complete").c_str()));
        audio = std::make_unique<testkit::FakeMediaEngine>(EngineDir("complete") + "libkelto_call_audio.so");
        ASSERT_TRUE(audio->Loaded());
        audio->Reset();
        CAudio::SetAudioITMSGCallback(CMediaService::MediaSendAsynMsgToSelfCallBack);
    }
    // The media thread ends (in the base's TearDown) before the audio engine goes: a message still queued for the
    // audio module reads the engine's entry points.
    void TearDown() override {
        CAudio::SetAudioITMSGCallback(nullptr);
        InitialisedService<VideoEngineTest>::TearDown();
        audio.reset();
        MediaEngineUnload(MediaAudioEngineLib());
    }

    std::unique_ptr<testkit::FakeMediaEngine> audio;
};

// A service object of its own as the running one (no engines) with one session, and the log routed to the host.
class ServiceWithSession : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureSystem();
        RouteLogToHost();
        m_previous = GetMediaServiceGlobal()->m_pMediaService;
        m_service = std::make_unique<CMediaService>();
        GetMediaServiceGlobal()->m_pMediaService = m_service.get();
        ASSERT_EQ(0, m_service->CreateSession(1, 3, 0, &id));
    }
    void TearDown() override {
        GetMediaServiceGlobal()->m_pMediaService = m_previous;
        m_service.reset();
        StopLog();
    }
    CMediaSession& Session() { return *m_service->GetSessionById(id); }
    std::unique_ptr<CMediaService> m_service;
    CMediaService* m_previous = nullptr;
    uint32_t id = 0;
};

} // namespace mediatest
