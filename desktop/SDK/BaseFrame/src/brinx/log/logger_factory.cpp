// Until the configurable logger exists, every id gets one logger that keeps nothing.
#include "brinx/log/logger.h"

namespace brinx {
namespace {

class QuietLogger final : public logger {
public:
    void writeAndPrint(const istr&) override {}
    void flush() override {}
    bool infoOn() const override { return false; }
    bool traceOn() const override { return false; }
    std::string id() const override { return "BRINX"; }
};

}  // namespace

logger& logger_factory::instance(const std::string&) {
    static QuietLogger quiet;
    return quiet;
}

}  // namespace brinx
