#pragma once
// The reference-counted holder of a thread handle and the structured-exception translator. Both sit on
// the framework's own Win32 layer (handle table, per-thread translators); on this platform no hardware
// fault reaches a translator, so SE_TranslatorCallback runs only for software-raised codes.
#include <cstdint>

#include "brinx/base/base_exception.h"
#include "brinx/util/util_shared.h"

namespace win32 {
struct EXCEPTION_POINTERS;
}

namespace brinx {

// Closes its handle, when it owns it and it is not null, as the last reference goes. Made through the
// tracking allocation, like every Shared.
class BRINX_API WinHandleWrapper : public Shared {
public:
    explicit WinHandleWrapper(void* handle, bool owned = true) : handle_(handle), owned_(owned) {}
    ~WinHandleWrapper() override;
    void* handle() const { return handle_; }
    bool owned() const { return owned_; }

private:
    void* handle_;
    bool owned_;
};

// Throws SE_Exception made from the code and the frame and instruction pointers of the faulting
// context (0 for a missing context). Never returns.
[[noreturn]] BRINX_API void SE_TranslatorCallback(unsigned int code, win32::EXCEPTION_POINTERS* info);

}  // namespace brinx
