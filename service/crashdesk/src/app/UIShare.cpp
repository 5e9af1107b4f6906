#include "UIShare.h"

#include <QBuffer>
#include <QByteArray>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>
#include <map>
#include <mutex>

#include "Vexalo/CrashdeskConfigs.h"
#include "Vexalo/TraceLog.h"

namespace {

QImage canvas(int w, int h, QColor fill) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(fill);
    return picture;
}

// A light grey wrench crossing a nut.
QImage drawTools() {
    QImage picture = canvas(116, 107, Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC8, 0xC8, 0xC8));
    QPolygonF nut;
    for (int i = 0; i < 6; ++i) {
        const double a = 3.14159265 / 3 * i;
        nut << QPointF(80 + 22 * std::cos(a), 70 + 22 * std::sin(a));
    }
    p.drawPolygon(nut);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(80, 70), 9, 9);
    p.translate(52, 50);
    p.rotate(-40);
    p.setBrush(QColor(0xB0, 0xB0, 0xB0));
    p.drawRoundedRect(QRectF(-8, -4, 64, 16), 6, 6);
    QPainterPath head;
    head.addEllipse(QPointF(-14, 4), 20, 20);
    QPainterPath jaw;
    jaw.addRect(QRectF(-40, -2, 26, 12));
    p.drawPath(head.subtracted(jaw));
    return picture;
}

QImage drawTitleBand() {
    QImage picture = canvas(560, 18, Qt::white);
    QPainter p(&picture);
    QLinearGradient gradient(0, 0, 560, 0);
    gradient.setColorAt(0, QColor(0x10, 0x3C, 0x8C));
    gradient.setColorAt(1, QColor(0x4A, 0x8C, 0xE0));
    p.fillRect(picture.rect(), gradient);
    return picture;
}

// A sheet with lines and a pen across it.
QImage drawContact() {
    QImage picture = canvas(59, 60, Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(QColor(0xF4, 0xF4, 0xF4));
    p.drawRect(6, 4, 36, 48);
    for (int y = 14; y <= 40; y += 8) p.drawLine(12, y, 36, y);
    p.translate(40, 30);
    p.rotate(35);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2A, 0x5C, 0xB0));
    p.drawRect(QRectF(-4, -22, 8, 34));
    p.setBrush(QColor(0x40, 0x40, 0x40));
    p.drawPolygon(QPolygonF({QPointF(-4, 12), QPointF(4, 12), QPointF(0, 20)}));
    return picture;
}

// A sheet under a magnifier.
QImage drawDetail() {
    QImage picture = canvas(54, 54, Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(QColor(0xF4, 0xF4, 0xF4));
    p.drawRect(4, 3, 32, 42);
    for (int y = 12; y <= 36; y += 7) p.drawLine(9, y, 30, y);
    p.setPen(QPen(QColor(0x2A, 0x5C, 0xB0), 4));
    p.setBrush(QColor(0xD8, 0xE8, 0xFF, 160));
    p.drawEllipse(QPointF(32, 30), 11, 11);
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(40, 38), QPointF(50, 49));
    return picture;
}

QImage drawClose() {
    QImage picture = canvas(16, 14, QColor(0xD4, 0xD0, 0xC8));
    QPainter p(&picture);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(4, 3, 11, 10);
    p.drawLine(11, 3, 4, 10);
    return picture;
}

QImage drawFileIcons() {
    QImage picture = canvas(76, 18, QColor(0xFF, 0x00, 0xFF));
    QPainter p(&picture);
    const char* labels[] = {"TXT", "JPG", "CAP", "DUMP"};
    const QColor colours[] = {QColor(0x60, 0x60, 0x60), QColor(0x20, 0x80, 0x30), QColor(0x20, 0x50, 0xA0),
                              QColor(0xA0, 0x30, 0x20)};
    QFont font;
    font.setPixelSize(5);
    font.setBold(true);
    p.setFont(font);
    for (int i = 0; i < 4; ++i) {
        const QRect sheet(i * 19 + 3, 1, 13, 16);
        p.setPen(QColor(0x70, 0x70, 0x70));
        p.setBrush(Qt::white);
        p.drawRect(sheet.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(sheet.left() + 1, 9, 11, 6), colours[i]);
        p.setPen(Qt::white);
        p.drawText(QRect(sheet.left(), 9, 13, 6), Qt::AlignCenter, QString::fromLatin1(labels[i]));
    }
    return picture;
}

QByteArray encode(const QImage& picture, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format, 95);
    return data;
}

// The encoded picture resources, made once.
const QByteArray* findJpegResource(int resource) {
    static std::once_flag once;
    static std::map<int, QByteArray> resources;
    std::call_once(once, [] {
        // The illustration is stored as 8-bit BMP data, the others as JPEG.
        resources[IDR_JPEG_TOOLS] = encode(drawTools().convertToFormat(QImage::Format_Indexed8), "BMP");
        resources[IDR_JPEG_TITLE_BAND] = encode(drawTitleBand(), "JPEG");
        resources[IDR_JPEG_CONTACT] = encode(drawContact(), "JPEG");
        resources[IDR_JPEG_DETAIL] = encode(drawDetail(), "JPEG");
    });
    const auto it = resources.find(resource);
    return it == resources.end() ? nullptr : &it->second;
}

}  // namespace

void LoadJpegBackground(QImage& picture, int resource) {
    const QByteArray* data = findJpegResource(resource);
    if (!data) return;
    QImage loaded;
    if (loaded.loadFromData(*data)) picture = loaded;
}

QFont DialogFont() {
    QFont font;
    font.setPixelSize(11);
    return font;
}

void CreateTitleFont(std::unique_ptr<QFont>& font) {
    font = std::make_unique<QFont>(QStringLiteral("TAHOMA"));
    font->setPixelSize(14);
    font->setWeight(QFont::Black);
}

QImage LoadBitmapResource(int resource) {
    if (resource == IDB_CLOSE) return drawClose();
    if (resource == IDB_FILE_ICONS) return drawFileIcons();
    return QImage();
}

QIcon LoadProgramIcon() {
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0x60, 0x20));
    p.drawPolygon(QPolygonF({QPointF(16, 2), QPointF(30, 28), QPointF(2, 28)}));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(14.5, 10, 3, 10));
    p.drawEllipse(QPointF(16, 24), 1.8, 1.8);
    p.end();
    return QIcon(QPixmap::fromImage(picture));
}

QString LangText(const wchar_t* key) { return QString::fromStdWString(LoadLangText(key)); }

void PaintTitleBand(QPainter& painter, int w, const QImage& band, const QIcon& icon, int iconX, int titleX,
                    const QFont& titleFont, const QString& title) {
    if (!band.isNull()) painter.drawImage(QRect(0, 0, w, 18), band);
    painter.setPen(Qt::black);
    painter.drawLine(0, 19, w, 19);
    icon.paint(&painter, QRect(iconX, 2, 16, 16));
    painter.save();
    painter.setPen(QColor(0xFF, 0xFF, 0xFF));
    painter.setFont(titleFont);
    painter.drawText(QRect(QPoint(titleX, 1), QPoint(w - 40 - 1, 17 - 1)), Qt::AlignLeft | Qt::AlignTop, title);
    painter.restore();
}

DialogCanvas::DialogCanvas(QWidget* dialog, std::function<void(QPainter&)> paint)
    : QWidget(dialog), m_paint(std::move(paint)) {
    setGeometry(dialog->rect());
}

void DialogCanvas::paintEvent(QPaintEvent*) {
    if (window()->isMinimized()) return;
    QPainter painter(this);
    m_paint(painter);
}

void DialogCanvas::mousePressEvent(QMouseEvent* event) {
    m_grab = event->globalPosition().toPoint() - window()->pos();
}

void DialogCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) window()->move(event->globalPosition().toPoint() - m_grab);
}

QRect DialogUnits(int x, int y, int width, int height, int pointSize) {
    // Horizontal units are a quarter of the font's average character width, vertical ones an eighth of its
    // height.
    const double h = pointSize >= 9 ? 1.75 : 1.5;
    const double v = pointSize >= 9 ? 1.875 : 1.625;
    return QRect(static_cast<int>(x * h), static_cast<int>(y * v), static_cast<int>(width * h),
                 static_cast<int>(height * v));
}

void SetControlText(QWidget* dialog, int id, const QString& text) {
    QWidget* control = dialog->findChild<QWidget*>(QString::number(id));
    if (auto* box = qobject_cast<QGroupBox*>(control)) box->setTitle(text);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(text);
    if (auto* label = qobject_cast<QLabel*>(control)) label->setText(text);
}

void RouteClicks(ui::CDialog& dialog, QPushButton* button, bool isDefault) {
    button->setAutoDefault(false);
    button->setDefault(isDefault);
    const ui::WPARAM id = button->objectName().toUInt();
    const ui::HWND hwnd = dialog.GetSafeHwnd();
    QObject::connect(button, &QPushButton::clicked, button, [hwnd, id] { ui::SendMessage(hwnd, ui::WM_COMMAND, id, 0); });
}
