// Each thread keeps its own call stack.
#include "brinx/log/tracer.h"

namespace brinx {
namespace {
thread_local CallStack tlsCallStack;
}  // namespace

tracer& tracer::instance() {
    static tracer t;
    return t;
}

CallStack& tracer::callStack() { return tlsCallStack; }
const CallStack& tracer::callStack() const { return tlsCallStack; }

void tracer::push(const char* file, unsigned line, const char* function) {
    callStack().container().push(Current(file, line, function));
}

void tracer::pop() { callStack().container().pop(); }

}  // namespace brinx
