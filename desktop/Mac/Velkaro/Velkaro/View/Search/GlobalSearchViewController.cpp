#include "View/Search/GlobalSearchViewController.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "Common/Util/InputFormatters.h"
#include "View/Search/RegisterSearchViews.h"
#include "velkaro_ui/appkit/outline.h"
#include "velkaro_ui/appkit/strings.h"

namespace {
// Key releases of the field, for the bar.
class BarKeys : public QObject {
public:
    BarKeys(QObject* parent, GSearchView* bar) : QObject(parent), bar_(bar) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (!k->isAutoRepeat()) bar_->keyUp(appkit::KeyCodeFromQt(k->key(), (k->modifiers() & Qt::KeypadModifier) != 0));
        }
        return false;
    }

private:
    GSearchView* bar_;
};
}  // namespace

GSearchView::GSearchView(appkit::Coder& coder) : ComView(coder) {}

GSearchView::~GSearchView() {
    if (searchField_ && searchField_->lineEdit() && keys_) searchField_->lineEdit()->removeEventFilter(keys_);
}

void GSearchView::awakeFromNib() {
    searchField_ = subviewNamed<appkit::TextField>("searchField");
    refreshSpinner_ = viewWithName("refreshSpinner");
    if (refreshSpinner_) refreshSpinner_->setHidden(true);  // never started
    if (!searchField_) return;
    const std::string hint = appkit::LocalizedString("VELKARO_ST_INPUT_DEVICE");
    searchField_->setPlaceholderString(hint);
    searchField_->setToolTip(hint);
    auto limit = std::make_shared<TextLengthLimitFormatter>();
    limit->setMaxLength(kMaxLength);
    searchField_->setFormatter(limit);
    searchField_->setBordered(false);
    if (!dynamic_cast<GSearchFieldCell*>(searchField_->cell())) searchField_->setCell(std::make_unique<GSearchFieldCell>());
    if (QLineEdit* e = searchField_->lineEdit()) {
        e->setFrame(false);
        e->setStyleSheet("background: transparent;");
        keys_ = new BarKeys(e, this);
        e->installEventFilter(keys_);
    }
}

GSearchFieldCell* GSearchView::searchFieldCell() const {
    return searchField_ ? dynamic_cast<GSearchFieldCell*>(searchField_->cell()) : nullptr;
}

void GSearchView::setOnEdit(bool onEdit) {
    onEdit_ = onEdit;
    setNeedsDisplay();
}

void GSearchView::displayCallButton(const std::string& text) {
    GSearchFieldCell* cell = searchFieldCell();
    if (!cell) return;
    cell->setConnectButtonShow(!isEmpty(text));
    if (!isEmpty(text)) {
        cell->setConnectIP(text);
        setNeedsDisplay();
    }
}

void GSearchView::setGSearchConnectDelegate(GSearchConnectProtocol* delegate) {
    if (GSearchFieldCell* cell = searchFieldCell()) cell->setDelegate(delegate);
}

void GSearchView::clearSearchingStringInSearchView() {
    if (searchField_) searchField_->setStringValue("");
}

void GSearchView::keyUp(int keyCode) {
    if (!appkit::IsConfirmKey(keyCode)) return;
    if (GSearchFieldCell* cell = searchFieldCell()) cell->connectToYelt();
}

void GSearchView::drawRect(const appkit::Rect& dirtyRect) {
    appkit::View::drawRect(dirtyRect);
    appkit::Graphics* g = graphics();
    if (!g) return;
    g->fillRect(dirtyRect, appkit::Color::White());
    g->drawImage(appkit::Image::Named(onEdit_ ? "search-bar_Click-glide" : "search-bar_default"), bounds());
}

// ---- controller

GlobalSearchViewController::GlobalSearchViewController() : appkit::ViewController("GlobalSearchViewController") {
    RegisterSearchViews();
}

GlobalSearchViewController::~GlobalSearchViewController() {
    if (searchView_ && searchViewAlive_ && *searchViewAlive_) {
        searchView_->setGSearchConnectDelegate(nullptr);
        if (searchView_->searchField()) searchView_->searchField()->setDelegate(nullptr);
    }
}

void GlobalSearchViewController::viewDidLoad() {
    searchView_ = dynamic_cast<GSearchView*>(view());
    if (!searchView_) return;
    searchViewAlive_ = searchView_->liveness();
    searchView_->setGSearchConnectDelegate(this);
    if (searchView_->searchField()) searchView_->searchField()->setDelegate(this);
}

bool GlobalSearchViewController::searchKeywordsTheSame(const std::string& text) const {
    return !searchKeyWords_.empty() && searchKeyWords_ == text;
}

void GlobalSearchViewController::clearSearchingStringInSearchViewController() {
    if (searchView_) searchView_->clearSearchingStringInSearchView();
    searchKeyWords_.clear();
    if (searchView_) searchView_->displayCallButton("");
    if (delegate_) delegate_->GlobalSearchViewSearchWithKey(searchView_, "");
}

void GlobalSearchViewController::controlTextDidBeginEditing(appkit::TextField&) {
    if (searchView_) searchView_->setOnEdit(true);
}

void GlobalSearchViewController::controlTextDidEndEditing(appkit::TextField&) {
    if (searchView_) searchView_->setOnEdit(false);
}

void GlobalSearchViewController::controlTextDidChange(appkit::TextField& field) { textDidChange(field.stringValue()); }

void GlobalSearchViewController::textDidChange(const std::string& text) {
    if (searchKeywordsTheSame(text)) return;
    searchKeyWords_ = text;
    if (searchView_) searchView_->displayCallButton(text);
    if (delegate_) delegate_->GlobalSearchViewSearchWithKey(searchView_, text);
}

void GlobalSearchViewController::GSearchConnect(const std::string& text) {
    if (delegate_) delegate_->GlobalSearchViewConnectWithIP(searchView_, text);
}

void GlobalSearchViewController::GSearchConnectYelt(const std::string& text) {
    if (delegate_) delegate_->GlobalSearchViewConnectWithYelt(searchView_, text);
}
