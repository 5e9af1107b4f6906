#pragma once
// The device layer's support-file, path and archive helpers and its audio switch, under the names the
// program uses for them.
#include "plumet/SDKSupportFiles.h"

using VKSupportFileManager = SDKSupportFileManager;
using PathUtil = SDKUtil;
using CompressUtil = SDKCompressUtil;
