#pragma once
// What the reporter's three dialogs share: their pictures (drawn by the program and kept as encoded JPEG or BMP
// data, so they go through the picture loader as stored pictures would), the title font, the painted title band,
// the drawing surface that lets the frameless windows be dragged, and placement in dialog units.
#include <functional>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>
#include <type_traits>

#include "velkaro_ui/window.h"

// Picture numbers of the program's resources.
enum ReporterPicture {
    IDR_PROGRAM_ICON = 128,
    IDR_JPEG_TOOLS = 134,
    IDR_JPEG_TITLE_BAND = 135,
    IDB_CLOSE = 138,
    IDR_JPEG_CONTACT = 142,
    IDR_JPEG_DETAIL = 143,
    IDB_FILE_ICONS = 144,
};

// Loads picture from the encoded picture resource number; a missing or undecodable resource leaves it empty.
void LoadJpegBackground(QImage& picture, int resource);
// The standard GUI font of the dialogs' controls and painted prompts.
QFont DialogFont();
// Makes the title font into font: face "TAHOMA", 14 pixels high, heaviest weight.
void CreateTitleFont(std::unique_ptr<QFont>& font);
// The bitmap resource number (the close button's cross, the file list's icons); empty for an unknown number.
QImage LoadBitmapResource(int resource);
// The program's icon.
QIcon LoadProgramIcon();
// The language text of key as a Qt string (empty when the key has none).
QString LangText(const wchar_t* key);

// The title band of every reporter dialog, client width w: the band picture stretched over the top 18 pixels, a
// black line below it, the icon 16 x 16 at (iconX, 2) and the title in white with the title font into
// (titleX, 1)-(w - 40, 17).
void PaintTitleBand(class QPainter& painter, int w, const QImage& band, const QIcon& icon, int iconX, int titleX,
                    const QFont& titleFont, const QString& title);

// A dialog's whole client area: paints through the callback (nothing while the window is minimised) and drags the
// window by any point that no control covers. Made first, so the controls lie above it.
class DialogCanvas : public QWidget {
public:
    DialogCanvas(QWidget* dialog, std::function<void(class QPainter&)> paint);

protected:
    void paintEvent(class QPaintEvent* event) override;
    void mousePressEvent(class QMouseEvent* event) override;
    void mouseMoveEvent(class QMouseEvent* event) override;

private:
    std::function<void(QPainter&)> m_paint;
    QPoint m_grab;
};

// A rectangle in dialog units of a dialog whose font has pointSize points, in pixels.
QRect DialogUnits(int x, int y, int width, int height, int pointSize);

// Makes a control of a dialog whose font has pointSize points: named by its number (tests find it by that name),
// placed in dialog units, with its text (buttons, labels, group boxes).
template <class Control>
Control* MakeDialogControl(QWidget* dialog, int id, const QRect& units, int pointSize, const QString& text = QString()) {
    auto* control = new Control(dialog);
    control->setObjectName(QString::number(id));
    control->setGeometry(DialogUnits(units.x(), units.y(), units.width(), units.height(), pointSize));
    if constexpr (std::is_base_of_v<QAbstractButton, Control> || std::is_same_v<Control, QLabel>) {
        control->setText(text);
    } else if constexpr (std::is_same_v<Control, QGroupBox>) {
        control->setTitle(text);
    }
    return control;
}
// Sets the text of the dialog's control number id (button, label or group box).
void SetControlText(QWidget* dialog, int id, const QString& text);
// A click on button sends WM_COMMAND with the button's number to dialog; Enter no longer presses it (unless
// it is the default button).
void RouteClicks(ui::CDialog& dialog, class QPushButton* button, bool isDefault = false);
