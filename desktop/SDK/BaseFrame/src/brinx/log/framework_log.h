#pragma once
// The framework's own logger, for the framework's own reports.
#include "brinx/log/logger.h"

namespace brinx {

// The logger "BRINX". Unlike logger_factory::instance it never throws for a configuration file that does
// not decode: the logger then keeps its default settings.
logger& frameworkLogger();

}  // namespace brinx
