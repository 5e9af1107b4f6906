#pragma once
// Marks the names libplumet exports; everything else of the library is hidden.
#define PLUMET_API __attribute__((visibility("default")))
