#pragma once
// The kit's own control classes, created by class name when a form is loaded, and the form loader.
#include <functional>

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

namespace ui::detail {

// Makes a widget of a class that a form names (parent and object name as the loader gives them), or answers
// null to leave the class to the loader.
using FormWidgetFactory = std::function<QWidget*(const QString& className, QWidget* parent, const QString& name)>;
// Loads the Qt Designer form at path: the kit's control classes, then those extra makes, then Qt's own;
// relative picture paths are taken in baseDir. Null when the file is missing or unreadable.
QWidget* LoadForm(const QString& path, const QString& baseDir, const FormWidgetFactory& extra = {});

// Resolves a picture path of a form: relative paths are taken in the skin folder.
QPixmap loadSkinPicture(const QString& baseDir, const QString& path);

// A button drawn from pictures: normal, hover, pressed and disabled (each falls back to normal), with an
// optional picture set by the program (SetPicture) drawn centred on top, and its text centred. While it has the
// keyboard focus (which only Tab gives it) a plain ring of focusColor (2 pixels, along its edge) marks it; the skin
// sets the colour ("qproperty-focusColor" in its style sheet). Space, Return and keypad Enter press it.
class SkinPictureButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString normalImage READ normalImage WRITE setNormalImage)
    Q_PROPERTY(QString hoverImage READ hoverImage WRITE setHoverImage)
    Q_PROPERTY(QString pressedImage READ pressedImage WRITE setPressedImage)
    Q_PROPERTY(QString disabledImage READ disabledImage WRITE setDisabledImage)
    Q_PROPERTY(QColor focusColor READ focusColor WRITE setFocusColor)

public:
    SkinPictureButton(QWidget* parent, QString baseDir);
    QString normalImage() const { return paths_[0]; }
    QString hoverImage() const { return paths_[1]; }
    QString pressedImage() const { return paths_[2]; }
    QString disabledImage() const { return paths_[3]; }
    void setNormalImage(const QString& p) { setPath(0, p); }
    void setHoverImage(const QString& p) { setPath(1, p); }
    void setPressedImage(const QString& p) { setPath(2, p); }
    void setDisabledImage(const QString& p) { setPath(3, p); }
    void setPicture(const QPixmap& p) {
        picture_ = p;
        update();
    }
    bool hasPicture() const { return !picture_.isNull(); }
    QColor focusColor() const { return focusColor_; }
    void setFocusColor(const QColor& c) {
        focusColor_ = c;
        update();
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void setPath(int i, const QString& p);
    QString baseDir_;
    QString paths_[4];
    QPixmap pixmaps_[4];
    QPixmap picture_;
    // A dark one stands out on the light and the coloured backgrounds skins draw.
    QColor focusColor_{0x1b, 0x2a, 0x41};
};

// A frame animation: frames are framePattern with "%1" replaced by 0 .. frameCount - 1, stepped every
// interval milliseconds while running.
class SkinAnimation : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString framePattern READ framePattern WRITE setFramePattern)
    Q_PROPERTY(int frameCount READ frameCount WRITE setFrameCount)
    Q_PROPERTY(int interval READ interval WRITE setInterval)

public:
    SkinAnimation(QWidget* parent, QString baseDir);
    QString framePattern() const { return pattern_; }
    void setFramePattern(const QString& p);
    int frameCount() const { return count_; }
    void setFrameCount(int n);
    int interval() const { return timer_.interval(); }
    void setInterval(int ms) { timer_.setInterval(ms > 0 ? ms : 100); }
    void start() { timer_.start(); }
    void stop(int frame);
    bool running() const { return timer_.isActive(); }
    int currentFrame() const { return frame_; }

private:
    void show(int frame);
    QString baseDir_;
    QString pattern_;
    int count_ = 0;
    int frame_ = 0;
    QTimer timer_;
    QList<QPixmap> frames_;
};

// A place that hosts another window of the program.
class SkinWindowHost : public QWidget {
    Q_OBJECT

public:
    explicit SkinWindowHost(QWidget* parent);
    void host(QWidget* child);
    void release(QWidget* child);
};

}  // namespace ui::detail
