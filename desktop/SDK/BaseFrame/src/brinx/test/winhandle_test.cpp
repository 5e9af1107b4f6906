// The thread-handle holder and the structured-exception translator over the Win32 layer.
#include "brinx/base/base_winhandle.h"

#include <gtest/gtest.h>

#include "win32/win32.h"

namespace brinx {
namespace {

unsigned quick(void*) { return 0; }

win32::HANDLE beginThread() {
    auto h = reinterpret_cast<win32::HANDLE>(win32::_beginthreadex(nullptr, 0, quick, nullptr, 0, nullptr));
    EXPECT_NE(nullptr, h);
    EXPECT_EQ(win32::WAIT_OBJECT_0, win32::WaitForSingleObject(h, win32::INFINITE));
    return h;
}

bool isOpen(win32::HANDLE h) {
    win32::DWORD flags;
    return win32::GetHandleInformation(h, &flags) != 0;
}

TEST(WinHandleWrapper, ClosesOnceWhenTheLastHolderGoes) {
    win32::HANDLE h = beginThread();
    {
        Handle<WinHandleWrapper> first = allocate_push_maybe(allocate_no_mlc<WinHandleWrapper>(__FILE__, __LINE__, "t", h), __FILE__, __LINE__,
                                    "t");
        {
            Handle<WinHandleWrapper> second = first;
            EXPECT_EQ(2, first->__GetRef());
        }
        EXPECT_TRUE(isOpen(h));
    }
    EXPECT_FALSE(isOpen(h));
}

TEST(WinHandleWrapper, NotOwnedOrNullClosesNothing) {
    win32::HANDLE h = beginThread();
    { Handle<WinHandleWrapper> w(new WinHandleWrapper(h, false)); }
    EXPECT_TRUE(isOpen(h));
    { Handle<WinHandleWrapper> w(new WinHandleWrapper(nullptr)); }
    EXPECT_EQ(1, win32::CloseHandle(h));
}

TEST(SETranslator, ThrowsSEExceptionWithCodeAndRegisters) {
    win32::EXCEPTION_RECORD record{win32::EXCEPTION_ACCESS_VIOLATION, 0, nullptr};
    win32::CONTEXT context{0x1234, 0xabcdef};
    win32::EXCEPTION_POINTERS pointers{&record, &context};
    bool caught = false;
    try {
        SE_TranslatorCallback(win32::EXCEPTION_ACCESS_VIOLATION, &pointers);
    } catch (const SE_Exception& e) {
        caught = true;
        EXPECT_EQ(0xC0000005u, e.getSeNumber());
        EXPECT_EQ(0x1234ul, e.getEbp());
        EXPECT_EQ(0xabcdeful, e.getEip());
        EXPECT_STREQ("SE_Exception  0xc0000005, ebp = 0x00001234, eip = 0x00abcdef", e.what());
    }
    EXPECT_TRUE(caught);
}

TEST(SETranslator, InstalledTranslatorTurnsARaisedCodeIntoSEException) {
    win32::_se_translator_function previous = win32::_set_se_translator(SE_TranslatorCallback);
    bool caught = false;
    try {
        win32::RaiseException(win32::EXCEPTION_INT_DIVIDE_BY_ZERO, 0, 0, nullptr);
    } catch (const SE_Exception& e) {
        caught = true;
        EXPECT_EQ(win32::EXCEPTION_INT_DIVIDE_BY_ZERO, e.getSeNumber());
    }
    EXPECT_TRUE(caught);
    win32::_set_se_translator(previous);
}

}  // namespace
}  // namespace brinx
