// A library that loads but exports no createModel: the plug-in service must refuse it.
extern "C" __attribute__((visibility("default"))) int notAModel() { return 1; }
