#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QLabel;
class QPushButton;

// A form's click handler: called with the object that was clicked.
using TNotifyEvent = std::function<void(QObject *sender)>;

// The tag of a component (the "tag" property; 0 when it has none). A touch button's click
// comes from its caption label, which carries the button's tag.
int TagOf(const QObject *sender);

// Gives a design-time push button its click handler: the button calls it with itself as
// sender, and a touch button laid over it with operator<< takes the same handler over.
void SetClickHandler(QPushButton *button, TNotifyEvent handler);
// The handler given with SetClickHandler; empty when the button has none.
TNotifyEvent ClickHandlerOf(const QPushButton *button);

// The large picture button of the touch screen: a raised panel showing a stretched button
// face with a bold centred caption on top. Pressing it shows the pressed face for a moment;
// a disabled button shows the pressed face with a grey caption, whatever text colour it is
// given meanwhile (the colour shows once it is enabled).
//
// A click is delivered once, on release inside the button, to the handler given with
// setClick; its sender is the caption label. Colours are QColor; stored 0x00BBGGRR values
// go through ColorFromTColor (platform/Colors.h), which is why the integer overloads are
// deleted.
class TTerminalButton : public QFrame
{
    Q_OBJECT
public:
    // How long the pressed face stays after a press.
    static constexpr int PressedFaceMs = 120;

    explicit TTerminalButton(QWidget *owner);
    TTerminalButton(QWidget *owner, QWidget *parent, int tag, bool enabled);
    ~TTerminalButton() override;

    // Takes over the push button's place (parent, left, top), caption, enabled state and
    // click handler; the touch button is 125 x 35 and shown, the push button hidden.
    TTerminalButton &operator<<(QPushButton *button);

    void AlignCenterToParent();
    void InitImage();

    void setCaption(const QString &text);
    QString getCaption() const;

    void setTxtColor(const QColor &color);
    void setTxtColor(Qt::GlobalColor color) { setTxtColor(QColor(color)); }
    void setTxtColor(int) = delete;
    void setTxtColor(unsigned) = delete;
    QColor getTxtColor() const { return TxtColor; }

    void setEnabled(bool enabled);
    bool getEnabled() const { return isEnabled(); }

    void setTag(int tag);
    int getTag() const;

    void setClick(TNotifyEvent handler);
    const TNotifyEvent &getClick() const { return m_click; }

    // Loads a picture file as the face; false when it cannot be read.
    bool DrawImage(const QString &file);
    void DrawCaption() { }
    // The pressed face now, the normal face again after PressedFaceMs.
    void OnPressAction();

    QLabel *Image() const { return m_image; }
    QLabel *CaptionLabel() const { return m_label; }
    bool IsPressedFaceShown() const { return m_pressTimer.isActive(); }

    // The enabled state given to the four-argument constructor.
    bool DefaultEnabled = false;
    QString NormalPicture = QStringLiteral("BtnBlank1.jpg");
    QString PressedPicture = QStringLiteral("BtnBlank2.jpg");

    // Caption colour of every disabled button: white until the first four-argument
    // construction, grey from then on.
    static QColor DisabledTxtColor;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void create();
    void setPanelColor(const QColor &color);
    void setLabelColor(const QColor &color);
    void pressReleased(const QPoint &globalPos);
    void pressFaceEnded();
    void applyFace();

    QLabel *m_image = nullptr;
    QLabel *m_label = nullptr;
    QColor TxtColor = Qt::black;
    QColor m_savedColor;
    TNotifyEvent m_click;
    QTimer m_pressTimer;
    bool m_pressed = false; // a press is down and its release not seen yet
};
