#pragma once
// The reporter's two logs of its own, off unless opened: the function log (Enter/Leave lines of TraceScope and
// WriteFunLog lines) and the trace log (messages with the operation and source position that wrote them). Both lie
// in "<report root>/crashdesk_exception/", hold UTF-8 lines ending in CR LF, and are copied to a "_bak" file and
// started afresh once they reach 5,242,880 bytes. Nothing here throws or reports a failure to its caller.
#include <cstdint>
#include <cstdio>
#include <string>

// The log folder base: the settings file's crashdeskreportpath (expanded) or GetUserReportRoot().
std::wstring GetLogRootDir();
// The report root named by a settings file: its crashdeskreportpath (expanded), else GetUserReportRoot().
std::wstring GetReportRootDir(const std::wstring& settings);
// The report root no settings name: the user's data folder of the program whose reports these are
// ("<XDG data folder>/<program>/", as that program's logs are), never the reporter's own folder, which every user
// of the computer shares and an installed program cannot write to. Until SetReportProgram the program is the
// reporter itself. Empty when the user has no data folder (neither XDG_DATA_HOME nor HOME is set).
std::wstring GetUserReportRoot();
// The program (a bare file name) whose data folder GetUserReportRoot names; an empty or non-bare name is ignored.
void SetReportProgram(const std::wstring& program);

// Open the log under its lock; a null folder means GetLogRootDir(). "crashdesk_exception/" is appended to the
// folder and created (each missing folder 0700, the logs 0600). The result is also the log's open flag.
bool OpenFunLog(const wchar_t* folder);
bool OpenTraceLog(const wchar_t* folder);
// Close the log and clear its open flag.
void CloseFunLog();
void CloseTraceLog();
bool IsFunLogOpen();
bool IsTraceLogOpen();

// One trace-log line: time, process, thread, version, operation(file:line), two blanks and the message. The
// file name is the part of sourcePath after its last separator. Nothing when the trace log is not open.
void WriteTraceLog(const wchar_t* message, const char* operation, const char* sourcePath, int line);
// One function-log line: time, process, thread, two blanks and the message. Nothing when the log is not open.
void WriteFunLog(const wchar_t* message);

// Size in bytes of the file at path; 0 when the path is empty or the file cannot be opened.
int32_t GetLogFileSize(const std::wstring& path);

// Writes "Enter op(file:line)" at construction and "Leave op(file:line)" at its end to the function log; a scope
// made while the function log was closed writes neither.
class TraceScope {
public:
    TraceScope() = default;
    TraceScope(const char* operation, const char* sourcePath, int line);
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    const char* m_operation = nullptr;
    const char* m_fileName = nullptr;
    int m_line = -1;
};

// Formats a message (wide printf format) into at most 4,096 characters and writes it through WriteTraceLog.
void CrashdeskTraceFormat(const char* operation, const char* sourcePath, int line, const wchar_t* format, ...);
