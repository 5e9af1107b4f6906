// The register of tracked allocations and the call-site operator new.
#include "brinx/base/base_memleak.h"

#include <cstdlib>
#include <sstream>

#include "brinx/log/log_console.h"
#include "brinx/log/log_writer.h"
#include "brinx/log/logger.h"
#include "brinx/mt/mt_mutex.h"
#include "brinx/util/util_dumper.h"
#include "log/framework_log.h"

void* operator new(std::size_t size, const char*, unsigned, const char*) { return ::operator new(size); }

void operator delete(void* p, const char*, unsigned, const char*) noexcept { ::operator delete(p); }

namespace brinx {
namespace {

// Orders call sites by file and function text (not by pointer), then line.
struct SiteLess {
    bool operator()(const Current& a, const Current& b) const { return a < b; }
};

// Set while this thread writes a checker line to the console: the console's own allocations then
// register quietly instead of writing lines of their own.
thread_local bool t_writing = false;

void consoleLine(const std::string& text) {
    if (t_writing) return;
    t_writing = true;
    try {
        console::print(String(text));
    } catch (...) {
        // A lost trace line must not turn a release into a failure.
    }
    t_writing = false;
}

std::string siteText(const Current& c) {
    std::ostringstream os;
    os << c;
    return os.str();
}

MemLeakChecker* g_instance = nullptr;

}  // namespace

Mutex& MemLeakChecker::mtxInstance() {
    static Mutex m;
    return m;
}

MemLeakChecker::MemLeakChecker() : table_(new std::map<void*, Current>), checking_(false), tracing_(false) {}

MemLeakChecker::~MemLeakChecker() { delete table_; }

MemLeakChecker*& MemLeakChecker::instance() {
    if (__atomic_load_n(&g_instance, __ATOMIC_ACQUIRE) == nullptr) {
        Guard_T<Mutex> guard(mtxInstance());
        if (g_instance == nullptr) __atomic_store_n(&g_instance, new MemLeakChecker, __ATOMIC_RELEASE);
    }
    return g_instance;
}

void MemLeakChecker::destroy() {
    Guard_T<Mutex> guard(mtxInstance());
    delete g_instance;
    __atomic_store_n(&g_instance, static_cast<MemLeakChecker*>(nullptr), __ATOMIC_RELEASE);
}

void MemLeakChecker::push(void* p, const char* file, unsigned line, const char* function) {
    if (!checking_.load(std::memory_order_relaxed)) return;
    Current site(file, line, function);
    if (tracing_) {
        std::ostringstream os;
        os << "+++ " << p << " " << site << "\n";
        consoleLine(os.str());
    }
    Guard_T<Mutex> guard(mtxInstance());
    (*table_)[p] = site;
}

bool MemLeakChecker::pop(void* p, const char* file, unsigned line, const char* function) {
    if (p == nullptr) return false;
    if (!checking_.load(std::memory_order_relaxed)) return true;
    Current release(file, line, function);
    std::string text;
    bool found;
    {
        Guard_T<Mutex> guard(mtxInstance());
        auto it = table_->find(p);
        found = it != table_->end();
        std::ostringstream os;
        if (tracing_) {
            if (found) {
                os << "--- " << p << " " << it->second << " (" << release << ")\n";
            } else {
                os << "--- " << p << " (" << release << ")\n";
            }
        }
        if (found) {
            table_->erase(it);
        } else {
            os << "[NOTICE] not found pointer " << release << "\n";
        }
        text = os.str();
    }
    // Written after the unlock: the console may allocate, and that registers here again.
    if (!text.empty()) consoleLine(text);
    return found;
}

void MemLeakChecker::start() {
    // The console must exist before its first line, or making it would re-enter the register.
    console::create();
    checking_ = true;
}

void MemLeakChecker::stop() {
    checking_ = false;
    logger& log = frameworkLogger();
    if (log.infoOn()) {
        std::ostringstream os;
        dump(os);
        writeInfoLog(log, __FILE__, __LINE__, "stop", os.str().c_str(), "INFO");
    }
    destroy();
}

void MemLeakChecker::dump(std::ostream& os) const {
    dumper d(os, false, "\n", "    ", 0, "", "{", "}", ":", " = ", ", ");
    dump(d);
}

void MemLeakChecker::dump(dumper& d) const {
    dumper::_Entry entry(d, "brinx::MemLeakChecker", "@");
    std::map<Current, unsigned long, SiteLess> perSite;
    {
        Guard_T<Mutex> guard(mtxInstance());
        if (table_->empty()) {
            d.raw("\n\tCongratulations! No memory leaked.");
            return;
        }
        for (const auto& kv : *table_) ++perSite[kv.second];
    }
    // Ascending count; equal counts keep the call-site order.
    std::multimap<unsigned long, Current> sorted;
    for (const auto& kv : perSite) sorted.emplace(kv.second, kv.first);

    d.indent();
    d.name("sorted");
    {
        dumper::_Entry e(d, "brinx::multimap", "@");
        for (const auto& kv : sorted) {
            d.indent();
            d << kv.first;
            d.raw(" : ");
            d << kv.second;
        }
    }
    d.endline();
    d.indent();
    d.name("sorting");
    {
        dumper::_Entry e(d, "brinx::map", "@");
        for (const auto& kv : perSite) {
            d.indent();
            d.raw(siteText(kv.first));
            d.raw(" : ");
            d << kv.second;
        }
    }
    d.endline();
}

}  // namespace brinx
