#pragma once
// Marks the names that libdavoframework exports; everything else stays hidden.
#define DAVOFRAMEWORK_API __attribute__((visibility("default")))
