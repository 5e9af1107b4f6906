#include "View/Search/SearchView.h"

#include <QFontMetricsF>
#include <QPainter>

#include "Common/CommonUIKIT/CKHoverButton.h"
#include "Common/CommonUIKIT/Palette.h"
#include "View/ComView.h"
#include "velkaro_ui/appkit/strings.h"
#include "velkaro_ui/cstring.h"

namespace {
int g_frameCounter = 0;

QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }

QFont SystemFont(double size) {
    QFont f;
    f.setPointSizeF(size);
    f.setPixelSize(static_cast<int>(size));
    return f;
}

// The status texts' places are measured from the bottom-left corner of the view; ours start at the top.
QRectF FromBottom(double height, double x, double y, double w, double h) { return QRectF(x, height - y - h, w, h); }

void DrawCentred(QPainter* p, const QRectF& r, const QString& text, const QFont& font, const QColor& color) {
    p->save();
    p->setFont(font);
    p->setPen(color);
    p->drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
    p->restore();
}
}  // namespace

SearchAnimationView::SearchAnimationView(appkit::Coder& coder) : appkit::View(coder) {}

SearchAnimationView::~SearchAnimationView() {
    if (timer_) timer_->invalidate();
}

void SearchAnimationView::awakeFromNib() { resultCount_ = 0; }

int SearchAnimationView::frameCounter() { return g_frameCounter; }

void SearchAnimationView::setIsHadSearch(bool v) {
    isHadSearch_ = v;
    setNeedsDisplay();
}

void SearchAnimationView::startSearchAnimation() {
    onSearching_ = true;
    g_frameCounter = 0;
    // One radar timer at a time.
    if (timer_) timer_->invalidate();
    timer_.reset();
    std::weak_ptr<const bool> alive = liveness();
    timer_ = appkit::Timer::scheduledTimer(kInterval, true, [this, alive](appkit::Timer& t) {
        auto a = alive.lock();
        if (!a || !*a) {
            t.invalidate();
            return;
        }
        nextFrame();
    });
    setNeedsDisplay();
}

void SearchAnimationView::stopSearchAnimation() {
    onSearching_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    setNeedsDisplay();
}

void SearchAnimationView::showSearchResultWithCount(int32_t count) {
    onSearching_ = false;
    resultCount_ = count;
    setNeedsDisplay();
}

void SearchAnimationView::nextFrame() {
    g_frameCounter = (g_frameCounter + 1) % kFrames;
    setNeedsDisplay();
}

std::string SearchAnimationView::countText() const {
    // The string table's text is the format: only the count it is given is substituted.
    const std::string format = appkit::LocalizedString("VELKARO_ST_NEW_DEVICE_COUNT");
    const std::wstring f = QString::fromStdString(format).toStdWString();
    return QString::fromStdWString(ui::FormatText(f.c_str(), {ui::detail::toFormatArg(resultCount_)})).toStdString();
}

void SearchAnimationView::drawRect(const appkit::Rect& dirtyRect) {
    appkit::View::drawRect(dirtyRect);
    appkit::Graphics* g = graphics();
    if (!g) return;
    if (onSearching_) {
        g->drawImage(appkit::Image::Named("radar_" + std::to_string(g_frameCounter)), bounds());
        return;
    }
    g->drawImage(appkit::Image::Named("round"), bounds());
    QPainter* p = g->painter();
    const QColor grey = Rgb(palette::kSecondaryText.red, palette::kSecondaryText.green, palette::kSecondaryText.blue);
    if (!isHadSearch_) {
        DrawCentred(p, FromBottom(bounds().height(), 17, 24, 50, 35), QString::fromStdString(appkit::LocalizedString("VELKARO_ST_PLEASE_SEARCH")),
                    SystemFont(12), grey);
        return;
    }
    // The count in large blue, the rest of the text in small grey, centred together.
    const QString text = QString::fromStdString(countText());
    const QString number = QString::number(resultCount_);
    int at = text.indexOf(number);
    if (at < 0) at = 0;
    const int len = text.indexOf(number) < 0 ? 0 : static_cast<int>(number.size());
    struct Run {
        QString s;
        QFont font;
        QColor color;
    };
    const Run runs[] = {{text.left(at), SystemFont(12), grey},
                        {text.mid(at, len), SystemFont(20), Rgb(palette::kPositive.red, palette::kPositive.green, palette::kPositive.blue)},
                        {text.mid(at + len), SystemFont(12), grey}};
    double width = 0;
    for (const Run& r : runs) width += QFontMetricsF(r.font).horizontalAdvance(r.s);
    const QRectF box = FromBottom(bounds().height(), 0, 37, 84, 28);
    double x = box.x() + (box.width() - width) / 2;
    const QFontMetricsF big(SystemFont(20));
    const double baseline = box.y() + (box.height() + big.ascent() - big.descent()) / 2;
    p->save();
    for (const Run& r : runs) {
        p->setFont(r.font);
        p->setPen(r.color);
        p->drawText(QPointF(x, baseline), r.s);
        x += QFontMetricsF(r.font).horizontalAdvance(r.s);
    }
    p->restore();
    deviceStr_ = appkit::LocalizedString("VELKARO_ST_NEW_DEVICE_FOUND");
    DrawCentred(p, FromBottom(bounds().height(), 18, 27, 50, 15), QString::fromStdString(deviceStr_), SystemFont(12), grey);
}

// ---- the status area

SearchView::SearchView(appkit::Coder& coder) : appkit::View(coder) {}

void SearchView::awakeFromNib() {
    researchButton_ = subviewNamed<CKHoverButton>("researchButton");
    searchView_ = subviewNamed<ComView>("searchView");
    searchAnimationView_ = subviewNamed<SearchAnimationView>("searchAnimationView");
    if (searchView_) searchView_->setBackgroundColor(appkit::Color::White());
    if (researchButton_) {
        researchButton_->setStateImagesWithPrefixName("btn_research");
        researchButton_->updateButtonTitleWithString(appkit::LocalizedString("VELKARO_BTN_START_SEARCH"), kTitleGrey);
    }
}

void SearchView::updateResearchAnimationStatus(bool searching, int32_t resultCount, bool isHadSearch) {
    if (searching) {
        if (researchButton_) researchButton_->updateButtonTitleWithString(appkit::LocalizedString("VELKARO_BTN_STOP_SEARCH"), kTitleGrey);
        if (searchAnimationView_) searchAnimationView_->startSearchAnimation();
        return;
    }
    const char* key = isHadSearch ? "VELKARO_BTN_RE_START_SEARCH" : "VELKARO_BTN_START_SEARCH";
    if (researchButton_) researchButton_->updateButtonTitleWithString(appkit::LocalizedString(key), kTitleGrey);
    if (!searchAnimationView_) return;
    if (isHadSearch) searchAnimationView_->setIsHadSearch(true);
    searchAnimationView_->stopSearchAnimation();
    searchAnimationView_->showSearchResultWithCount(resultCount);
}

void SearchView::drawRect(const appkit::Rect& dirtyRect) {
    appkit::View::drawRect(dirtyRect);
    if (appkit::Graphics* g = graphics()) g->fillRect(dirtyRect, appkit::Color::White());
}
