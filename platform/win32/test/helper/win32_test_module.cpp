// A library that the tests load by its Windows name.
extern "C" __attribute__((visibility("default"))) int win32_test_answer() { return 42; }
