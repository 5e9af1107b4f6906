// The ASan runtime of g++ 12 records a bogus dynamic TLS block after Qt's image-format plug-ins (libjpeg) are
// loaded for a dialog's picture; LeakSanitizer's tracer then faults scanning that block at exit and the run fails
// although nothing leaked. Not tracking dynamic TLS avoids it; the leak check itself stays on.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
