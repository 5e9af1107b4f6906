#include "View/Search/RegisterSearchViews.h"

#include <mutex>

#include "Common/CommonUIKIT/CommonUIKIT.h"
#include "Common/Util/InputFormatters.h"
#include "View/Cell/GSearchFieldCell.h"
#include "View/Search/CustomOutlineView.h"
#include "View/Search/GlobalSearchViewController.h"
#include "View/Search/SearchResultController.h"
#include "View/Search/SearchView.h"

void RegisterSearchViews() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCommonUIKIT();
        RegisterInputFormatters();
        appkit::RegisterClass<SearchView>("SearchView");
        appkit::RegisterClass<SearchAnimationView>("SearchAnimationView");
        appkit::RegisterClass<GSearchView>("GSearchView");
        appkit::RegisterClass<GSearchFieldCell>("GSearchFieldCell");
        appkit::RegisterClass<SearchResult>("SearchResult");
        appkit::RegisterClass<CustomOutlineView>("CustomOutlineView");
        appkit::RegisterClass<TerminalCardView>("TerminalCardView");
        appkit::RegisterClass<TerminalSectionView>("TerminalSectionView");
    });
}
