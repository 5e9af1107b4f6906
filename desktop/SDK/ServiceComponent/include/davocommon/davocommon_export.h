#pragma once
// Marks the names that libdavocommon exports; everything else stays hidden.
#define DAVOCOMMON_API __attribute__((visibility("default")))
