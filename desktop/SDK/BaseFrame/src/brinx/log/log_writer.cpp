// Log lines and the framed reports, 118 columns wide.
#include "brinx/log/log_writer.h"

#include <cstring>
#include <sstream>
#include <string>

#include "brinx/base/base_type_stringref.h"
#include "brinx/log/tracer.h"
#include "brinx/mt/mt_simplethread.h"
#include "logtext/log_text.h"

namespace brinx {

namespace {

constexpr size_t kWidth = 118;

// The calling thread's date-time and identity, the logger's id, the type and the framework thread's name.
std::string lineHead(logger& log, const char* type) {
    // The date-time and thread id come ready as text from the thread's own record; this only joins
    // them to the rest.
    const ThreadInfo& info = SimpleThread::current();
    std::string head = info.sCurrDateTime_.str();
    head += info.sThreadId_.str();
    head += "[";
    head += log.id();
    head += "]";
    if (type != nullptr && *type != 0) {
        head += "[";
        head += type;
        head += "]";
    }
    // Only a thread that has a SimpleThread object gets the braces; for others the head ends after
    // the type.
    if (info.thread_ != nullptr) {
        head += "{";
        head += info.thread_->name().str();
        head += "}";
    }
    return head;
}

// A 118-column rule of fill with optional texts at its left and right.
std::string rule(char fill, istr left, istr right) {
    // The buffer has no terminating zero, so the string is built with its explicit length.
    char line[kWidth];
    StringRef ref(line, kWidth, 0);
    ref.fill(static_cast<unsigned char>(fill), kWidth);
    ref.right(right);
    ref.left(left);
    return std::string(line, kWidth);
}

// The marks stand at the right edge, under or over a label that rule() put there: for "EXCEPTION"
// nine marks fill the last nine of the 118 columns.
std::string underline(char mark, size_t count) {
    char line[kWidth];
    StringRef ref(line, kWidth, 0);
    ref.fill(' ', kWidth);
    ref.right(mark, count);
    return std::string(line, kWidth);
}

// The call site and the calling thread's call stack, frames one per line.
std::string siteAndStack(const char* file, unsigned line, const char* function) {
    // The labels are padded so that their colons line up: "CALL STACK" has ten characters, "AT"
    // gets eight spaces before it. Further frames are indented by twelve, the width of "CALL
    // STACK: ".
    std::ostringstream os;
    os << Current(file, line, function).prefix("\n        AT: ");
    CallStack stack = tracer::instance().callStack();
    stack.separator("\n            ");
    os << "\nCALL STACK: " << stack;
    return os.str();
}

// For the framework's own texts, which are not escaped; null becomes empty because a std::string
// must not be built from a null pointer.
std::string text(const char* s) { return s ? s : ""; }

// A caller's text (a message, an exception's text, a condition) may carry what a peer sent: escaped, so that
// it cannot end the line or the report and forge one of its own. The framework's own line breaks stay.
std::string outside(const char* s) { return s ? logtext::escaped(s) : ""; }

}  // namespace

// The call site is accepted but not written; only the error, exception and condition reports show
// it.
void writeInfoLog(logger& log, const char*, unsigned, const char*, const char* message, const char* type) {
    std::string line = lineHead(log, type);
    line += " ";
    line += outside(message);
    line += "\n";
    log.writeAndPrint(istr(line));
    log.flush();
}

// Unlike the other writers this one does not flush, so the line waits in the logger's cache. Only
// body is escaped; prefix and suffix go out as given.
void writeEntryLog(logger& log, const char* prefix, const char* body, const char* suffix, char fill) {
    std::string built = text(prefix);
    built += " ";
    built += outside(body);
    const std::string tail = text(suffix);
    std::string line;
    // Strictly less, so at least one fill character parts the two texts: 100 and 17 characters
    // make a rule, 100 and 18 a plain line with a space between them.
    if (built.size() + tail.size() < kWidth) {
        line = rule(fill, istr(built), istr(tail));
    } else {
        line = built;
        if (!tail.empty()) line += " " + tail;
    }
    line += "\n";
    log.writeAndPrint(istr(line));
}

// For title and footer null and "" differ: null leaves the rule out, "" draws it without that
// text. An empty label or sublabel is left out like a null one.
void writeLog(logger& log, const char* title, const char* label, const char* body, const char* sublabel,
              const char* footer) {
    std::string out;
    if (title != nullptr) {
        out += "\n";
        out += rule('-', istr(lineHead(log, label)), istr(title));
        out += "\n";
    }
    if (label != nullptr && *label != 0) {
        out += rule(' ', istr(), istr(label));
        out += "\n";
        out += underline('=', std::strlen(label));
        out += "\n";
    }
    // The body is not escaped here, since it holds the report's own line breaks; callers must pass
    // outside texts through outside() first.
    out += text(body);
    out += "\n";
    if (sublabel != nullptr && *sublabel != 0) {
        out += underline('_', std::strlen(sublabel));
        out += "\n";
        out += rule(' ', istr(), istr(sublabel));
        out += "\n";
    }
    if (footer != nullptr) {
        out += rule('-', istr(), istr(footer));
        out += "\n";
    }
    out += "\n";
    // The whole report goes in as one text, so it is a single cache entry and lines of other
    // threads cannot fall between its own.
    log.writeAndPrint(istr(out));
    log.flush();
}

void writeErrorLog(logger& log, const char* file, unsigned line, const char* function, const char* message,
                   const char* type) {
    // The type serves as the label, so it shows both in the line head and at the right edge above
    // its underline.
    const std::string body = "     CAUSE: " + outside(message) + siteAndStack(file, line, function);
    writeLog(log, "", type, body.c_str(), "", "");
}

void writeExcptLog(logger& log, const char* file, unsigned line, const char* function, const char* message) {
    // The exception's text comes last, on a line of its own after the stack.
    const std::string body =
        "     CAUSE: catch a exception." + siteAndStack(file, line, function) + "\n" + outside(message);
    writeLog(log, "", "EXCEPTION", body.c_str(), "", "");
}

namespace {
// Shared by the assert and ensure reports, which differ only in the label. The "WILL DO" line
// appears only when an action is given.
void conditionReport(logger& log, const char* label, const char* condition, const char* file, unsigned line,
                     const char* function, const char* action) {
    std::string body = " CONDITION: " + outside(condition) + siteAndStack(file, line, function);
    if (action != nullptr && *action != 0) body += "\n   WILL DO: " + outside(action);
    writeLog(log, "", label, body.c_str(), "", "");
}
}  // namespace

void assertFailure(logger& log, const char* condition, const char* file, unsigned line, const char* function,
                   const char* action) {
    conditionReport(log, "ASSERT FAILURE", condition, file, line, function, action);
}

void ensureFailure(logger& log, const char* condition, const char* file, unsigned line, const char* function,
                   const char* action) {
    conditionReport(log, "ENSURE FAILURE", condition, file, line, function, action);
}

void exceptionThrown(logger& log, const char* file, unsigned line, const char* function, const char* message) {
    const std::string body = "     CAUSE: " + outside(message) + siteAndStack(file, line, function);
    writeLog(log, "", "THROWING", body.c_str(), "", "");
}

}  // namespace brinx
