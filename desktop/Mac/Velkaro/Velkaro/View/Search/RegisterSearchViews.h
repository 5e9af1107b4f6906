#pragma once
// Registers the search page's view and cell classes for its interface files (once; any later call does
// nothing). The page's controllers call it before they load.
void RegisterSearchViews();
