#pragma once
// The program's colours (sRGB, opaque). Every text colour reaches a contrast of at least 4.5:1 against the
// backgrounds it is drawn on: white, the windows' light blue and the filled share button.
#include "velkaro_ui/appkit/view.h"

namespace palette {
// The background of the main window and the alerts.
constexpr appkit::Color kBackground{199, 229, 249};
// Titles of positive buttons, the found count, and the filled share button behind its white title.
constexpr appkit::Color kPositive{0, 110, 200};
// Titles of neutral buttons and captions.
constexpr appkit::Color kNeutral{90, 90, 90};
// The disconnect button's title and the share-end message's button name.
constexpr appkit::Color kDisconnect{200, 40, 40};
// Second lines: a terminal's address, the search status words.
constexpr appkit::Color kSecondaryText{100, 100, 100};
}  // namespace palette
