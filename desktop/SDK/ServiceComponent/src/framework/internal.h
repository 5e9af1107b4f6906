#pragma once
// Shared by the framework's sources: its log lines, which go to the shared category "QorQX" with the
// prefix "{<operation>} ", and the guarded call of callbacks and models.
#include <exception>
#include <string>
#include <typeinfo>

#include "framework/FrameworkException.h"
#include "logtext/log_text.h"

namespace davo::framework::detail {

void logError(const char* operation, const std::string& text);
void logInfo(const char* operation, const std::string& text);
void logDebug(const char* operation, const std::string& text);
// A report in a layout of its own (several lines): written as it is, so its maker escapes the parts it took in.
void logReport(const char* operation, const std::string& text);

// Runs f; a FrameworkRuntimeException or other std::exception is logged at ERROR and swallowed; anything
// else passes on.
template <class F>
void callGuarded(const char* operation, F&& f) {
    try {
        f();
    } catch (const FrameworkRuntimeException& e) {
        logReport(operation, e.what());
    } catch (const std::exception& e) {
        logReport(operation, std::string("Caught: ") + logtext::escaped(e.what()) + "\r\nType: " + typeid(e).name());
    }
}

}  // namespace davo::framework::detail
