#pragma once
// The view category that pins a view to its superview.
#include "velkaro_ui/appkit/view.h"

// Stops the view's autoresizing frame and ties its top, bottom, leading and trailing edges to the
// superview's (multiplier 1, constant 0). Nothing for a null view or one without a superview.
void alignToSuperView(appkit::View* view);
