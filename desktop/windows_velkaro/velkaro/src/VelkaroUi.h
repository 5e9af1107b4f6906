#pragma once
// The window layer the program is written against, with its names in scope as the program expects them.
#include "velkaro_ui/cstring.h"
#include "velkaro_ui/gdi.h"
#include "velkaro_ui/skin.h"
#include "velkaro_ui/system.h"
#include "velkaro_ui/window.h"

using namespace ui;
