#pragma once
// The search field: every change of its text filters the list, and its connect button (or Return) asks
// to connect to what was typed.
#include <memory>
#include <string>

#include "View/Cell/GSearchFieldCell.h"
#include "View/ComView.h"
#include "velkaro_ui/appkit/controls.h"

class QObject;

// The bar around the field.
class GSearchView : public ComView, public appkit::TextFieldDelegate {
public:
    static constexpr int kMaxLength = 100;

    explicit GSearchView(appkit::Coder& coder);
    ~GSearchView() override;

    appkit::TextField* searchField() const { return searchField_; }
    GSearchFieldCell* searchFieldCell() const;
    appkit::View* refreshSpinner() const { return refreshSpinner_; }
    bool onEdit() const { return onEdit_; }
    void setOnEdit(bool onEdit);

    // Shows the connect button exactly while text is not empty, and keeps a non-empty text to connect to.
    void displayCallButton(const std::string& text);
    void setGSearchConnectDelegate(GSearchConnectProtocol* delegate);
    void clearSearchingStringInSearchView();
    static bool isEmpty(const std::string& text) { return text.empty(); }
    // A key released in the bar: Return (36) and keypad Enter (76) connect.
    void keyUp(int keyCode);

    void awakeFromNib() override;
    void drawRect(const appkit::Rect& dirtyRect) override;

private:
    appkit::TextField* searchField_ = nullptr;
    appkit::View* refreshSpinner_ = nullptr;
    bool onEdit_ = false;
    QObject* keys_ = nullptr;
};

class GlobalSearchViewControllerDelegate {
public:
    virtual ~GlobalSearchViewControllerDelegate() = default;
    virtual void GlobalSearchViewConnectWithIP(GSearchView* view, const std::string& text) = 0;
    virtual void GlobalSearchViewConnectWithYelt(GSearchView* view, const std::string& text) = 0;
    virtual void GlobalSearchViewSearchWithKey(GSearchView* view, const std::string& text) = 0;
};

class GlobalSearchViewController : public appkit::ViewController, public appkit::TextFieldDelegate, public GSearchConnectProtocol {
public:
    GlobalSearchViewController();
    ~GlobalSearchViewController() override;

    // Not owned; null for none.
    void setDelegate(GlobalSearchViewControllerDelegate* d) { delegate_ = d; }
    GSearchView* searchView() { view(); return searchView_; }
    const std::string& searchKeyWords() const { return searchKeyWords_; }

    // True when the stored text is not empty and equal to text.
    bool searchKeywordsTheSame(const std::string& text) const;
    void clearSearchingStringInSearchViewController();

    void controlTextDidBeginEditing(appkit::TextField& field) override;
    void controlTextDidEndEditing(appkit::TextField& field) override;
    void controlTextDidChange(appkit::TextField& field) override;
    // The change of the field's text to text.
    void textDidChange(const std::string& text);

    void GSearchConnect(const std::string& text) override;
    void GSearchConnectYelt(const std::string& text) override;

protected:
    void viewDidLoad() override;

private:
    GSearchView* searchView_ = nullptr;
    std::shared_ptr<const bool> searchViewAlive_;
    std::string searchKeyWords_;
    bool searching_ = false;
    bool isRemove_ = false;
    GlobalSearchViewControllerDelegate* delegate_ = nullptr;
};
