// A second library carrying the generic entry-point names, as the projection client will: its answers are
// recognisable, so a test can tell which copy a caller reached.

#define TWIN_EXPORT extern "C" __attribute__((visibility("default")))

TWIN_EXPORT int ServiceStartup(void) { return 41; }
TWIN_EXPORT void ServiceShutDown(void) {}
TWIN_EXPORT int RecvMsgImport(const char*, int) { return 42; }
TWIN_EXPORT int SendMsgExport(char**) { return 43; }
