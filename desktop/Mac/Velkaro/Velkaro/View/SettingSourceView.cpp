/*
 * Picks the settings list out of the loaded interface by name.
 */
#include "View/SettingSourceView.h"

void SettingSourceView::awakeFromNib() { sourceTable = subviewNamed<appkit::OutlineView>("sourceTable"); }
