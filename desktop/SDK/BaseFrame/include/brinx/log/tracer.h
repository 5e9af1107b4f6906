#pragma once
// The tracer keeps, for every thread, the stack of call sites that the thread is inside.
#include "brinx/base/base_exception.h"

namespace brinx {

class BRINX_API tracer {
public:
    static tracer& instance();
    // The calling thread's stack, made empty on first use.
    CallStack& callStack();
    const CallStack& callStack() const;
    CallStack::Frames& container() { return callStack().container(); }
    const CallStack::Frames& container() const { return callStack().container(); }
    void push(const char* file, unsigned line, const char* function);
    // WARNING: the stack must not be empty.
    void pop();

private:
    tracer() = default;
};

}  // namespace brinx
