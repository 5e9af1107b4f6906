#pragma once
// Shared by the framework's sources: its log lines, which go to the shared category "QorQX" with the
// prefix "{<operation>} ", and the guarded call of callbacks and models.
#include <exception>
#include <string>
#include <typeinfo>

#include "framework/FrameworkException.h"

namespace davo::framework::detail {

void logError(const char* operation, const std::string& text);
void logInfo(const char* operation, const std::string& text);
void logDebug(const char* operation, const std::string& text);

// Runs f; a FrameworkRuntimeException or other std::exception is logged at ERROR and swallowed; anything
// else passes on.
template <class F>
void callGuarded(const char* operation, F&& f) {
    try {
        f();
    } catch (const FrameworkRuntimeException& e) {
        logError(operation, e.what());
    } catch (const std::exception& e) {
        logError(operation, std::string("Caught: ") + e.what() + "\r\nType: " + typeid(e).name());
    }
}

}  // namespace davo::framework::detail
