/*
 * Closes an owned Windows handle on destruction, and turns a structured exception into a C++
 * SE_Exception carrying its code, Ebp and Eip, the registers being 0 without a context.
 */
#include "brinx/base/base_winhandle.h"

#include "win32/win32.h"

namespace brinx {

WinHandleWrapper::~WinHandleWrapper() {
    if (handle_ != nullptr && owned_) win32::CloseHandle(handle_);
}

void SE_TranslatorCallback(unsigned int code, win32::EXCEPTION_POINTERS* info) {
    unsigned long ebp = 0;
    unsigned long eip = 0;
    if (info != nullptr && info->ContextRecord != nullptr) {
        ebp = static_cast<unsigned long>(info->ContextRecord->Ebp);
        eip = static_cast<unsigned long>(info->ContextRecord->Eip);
    }
    throw SE_Exception(code, ebp, eip);
}

}  // namespace brinx
