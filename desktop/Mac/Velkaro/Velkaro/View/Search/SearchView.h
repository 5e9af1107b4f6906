#pragma once
// The top of the search page: the search button, the slot of the search field and the status area (the
// radar while a search runs, an invitation before the first search, the count found after one).
#include <memory>
#include <string>

#include "Common/CommonUIKIT/Palette.h"
#include "velkaro_ui/appkit/application.h"
#include "velkaro_ui/appkit/controls.h"

class CKHoverButton;
class ComView;

class SearchAnimationView : public appkit::View {
public:
    static constexpr int kFrames = 32;
    static constexpr double kInterval = 0.1;

    explicit SearchAnimationView(appkit::Coder& coder);
    ~SearchAnimationView() override;

    void startSearchAnimation();
    void stopSearchAnimation();
    void showSearchResultWithCount(int32_t count);
    // One tick of the radar: the next of the 32 frames.
    void nextFrame();

    bool onSearching() const { return onSearching_; }
    void setOnSearching(bool v) { onSearching_ = v; }
    int32_t resultCount() const { return resultCount_; }
    void setResultCount(int32_t v) { resultCount_ = v; }
    bool isHadSearch() const { return isHadSearch_; }
    void setIsHadSearch(bool v);
    std::shared_ptr<appkit::Timer> timer() const { return timer_; }
    const std::string& deviceStr() const { return deviceStr_; }
    void setDeviceStr(const std::string& v) { deviceStr_ = v; }
    // The frame shown while searching (shared by every status view).
    static int frameCounter();
    // The count text as drawn after a search.
    std::string countText() const;

    void awakeFromNib() override;
    void drawRect(const appkit::Rect& dirtyRect) override;

private:
    bool onSearching_ = false;
    int32_t resultCount_ = 0;
    bool isHadSearch_ = false;
    std::shared_ptr<appkit::Timer> timer_;
    std::string deviceStr_;
};

class SearchView : public appkit::View {
public:
    static constexpr appkit::Color kTitleGrey = palette::kNeutral;

    explicit SearchView(appkit::Coder& coder);

    CKHoverButton* researchButton() const { return researchButton_; }
    // The slot that holds the search field's view.
    ComView* searchView() const { return searchView_; }
    SearchAnimationView* searchAnimationView() const { return searchAnimationView_; }

    void updateResearchAnimationStatus(bool searching, int32_t resultCount, bool isHadSearch);

    void awakeFromNib() override;
    void drawRect(const appkit::Rect& dirtyRect) override;

private:
    CKHoverButton* researchButton_ = nullptr;
    ComView* searchView_ = nullptr;
    SearchAnimationView* searchAnimationView_ = nullptr;
};
