#include "TerminalButton.h"

#include "platform/Application.h"
#include "platform/Messages.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVariant>

Q_DECLARE_METATYPE(TNotifyEvent)

namespace {

const char *const TagProperty = "tag";
const char *const HandlerProperty = "clickHandler";
const char *const HandlerConnectedProperty = "clickHandlerConnected";

// "&OK" shows as "OK"; "&&" is a literal ampersand.
QString WithoutMnemonic(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// The face is drawn as it is also on a disabled button, where a label would grey it out:
// the disabled face is a picture of its own.
class TFaceImage : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QPixmap face = pixmap();
        if (face.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), face);
    }
};

} // namespace

QColor TTerminalButton::DisabledTxtColor = QColor(0xFF, 0xFF, 0xFF);

int TagOf(const QObject *sender)
{
    return sender ? sender->property(TagProperty).toInt() : 0;
}

void SetClickHandler(QPushButton *button, TNotifyEvent handler)
{
    button->setProperty(HandlerProperty, QVariant::fromValue(std::move(handler)));
    if (button->property(HandlerConnectedProperty).toBool())
        return;
    button->setProperty(HandlerConnectedProperty, true);
    // looked up at click time, so a later SetClickHandler replaces the handler
    QObject::connect(button, &QPushButton::clicked, button, [button] {
        if (const TNotifyEvent handler = ClickHandlerOf(button))
            handler(button);
    });
}

TNotifyEvent ClickHandlerOf(const QPushButton *button)
{
    return button ? button->property(HandlerProperty).value<TNotifyEvent>() : TNotifyEvent();
}

TTerminalButton::TTerminalButton(QWidget *owner) : QFrame(owner)
{
    create();
    InitImage();
}

TTerminalButton::TTerminalButton(QWidget *owner, QWidget *parent, int tag, bool enabled)
    : QFrame(parent ? parent : owner)
{
    create();
    DefaultEnabled = enabled;
    setTag(tag);
    // the colours come first, so that even the first button created disabled is grey
    TxtColor = Qt::white;
    DisabledTxtColor = QColor(0x80, 0x80, 0x80);
    InitImage();
    setEnabled(enabled);
}

TTerminalButton::~TTerminalButton() = default;

void TTerminalButton::create()
{
    m_image = new TFaceImage(this);
    m_image->setObjectName(QStringLiteral("image"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("caption"));
    m_pressTimer.setSingleShot(true);
    m_pressTimer.setInterval(PressedFaceMs);
    connect(&m_pressTimer, &QTimer::timeout, this, &TTerminalButton::pressFaceEnded);
}

void TTerminalButton::InitImage()
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    // a button without a parent has nowhere to appear; it is shown once it is placed
    if (parentWidget())
        show();
    m_image->setParent(this);
    m_label->setParent(this);
    m_image->setScaledContents(true);
    QFont font = m_label->font();
    font.setBold(true);
    m_label->setFont(font);
    m_label->setAutoFillBackground(false);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_image->installEventFilter(this);
    m_label->installEventFilter(this);
    m_image->setGeometry(contentsRect());
    m_label->setGeometry(contentsRect());
    m_image->show();
    m_label->show();
    move(1, 1);
    m_label->setText(QStringLiteral("BUTTON"));
    if (!DrawImage(NormalPicture)) {
        m_savedColor = palette().color(QPalette::Window);
        setLabelColor(Qt::black);
        Messages::ShowError(QStringLiteral("Graphics file not found, program must close..."));
        PostQuitMessage();
    }
    m_label->raise();
}

TTerminalButton &TTerminalButton::operator<<(QPushButton *button)
{
    // the touch button takes the push button's place, so it shares its parent
    if (button->parentWidget() && button->parentWidget() != parentWidget())
        setParent(button->parentWidget());
    move(button->pos());
    setCaption(WithoutMnemonic(button->text()));
    resize(125, 35);
    show();
    raise();
    setEnabled(button->isEnabled());
    button->hide();
    if (TNotifyEvent handler = ClickHandlerOf(button))
        setClick(std::move(handler));
    return *this;
}

void TTerminalButton::AlignCenterToParent()
{
    if (QWidget *parent = parentWidget())
        move((parent->width() - width()) / 2, y());
}

void TTerminalButton::setCaption(const QString &text)
{
    m_label->setText(text);
    setAccessibleName(text);
}

QString TTerminalButton::getCaption() const
{
    return m_label->text();
}

void TTerminalButton::setTxtColor(const QColor &color)
{
    TxtColor = color;
    // a disabled button keeps its grey caption: it must look disabled from the first showing
    if (isEnabled())
        setLabelColor(color);
}

void TTerminalButton::setEnabled(bool enabled)
{
    QFrame::setEnabled(enabled);
    m_label->setEnabled(enabled);
    applyFace();
}

void TTerminalButton::applyFace()
{
    if (isEnabled()) {
        // a press in progress keeps its pressed face until the timer ends it
        if (!m_pressTimer.isActive())
            DrawImage(NormalPicture);
        setLabelColor(TxtColor);
    } else {
        DrawImage(PressedPicture);
        setLabelColor(DisabledTxtColor);
    }
}

void TTerminalButton::setTag(int tag)
{
    setProperty(TagProperty, tag);
    m_label->setProperty(TagProperty, tag);
}

int TTerminalButton::getTag() const
{
    return TagOf(this);
}

void TTerminalButton::setClick(TNotifyEvent handler)
{
    m_click = std::move(handler);
}

bool TTerminalButton::DrawImage(const QString &file)
{
    QPixmap picture;
    const bool loaded = picture.load(file);
    // without a picture the panel's own colour is the face
    m_image->setPixmap(picture);
    m_image->update();
    m_label->raise();
    return loaded;
}

void TTerminalButton::OnPressAction()
{
    if (!DrawImage(PressedPicture))
        setPanelColor(QColor(0x80, 0x80, 0x80));
    m_pressTimer.start();
}

void TTerminalButton::pressFaceEnded()
{
    // a button disabled meanwhile keeps the pressed picture, which is its disabled face
    if (!isEnabled())
        return;
    if (!DrawImage(NormalPicture) && m_savedColor.isValid())
        setPanelColor(m_savedColor);
    m_label->raise();
}

void TTerminalButton::pressReleased(const QPoint &globalPos)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (!isEnabled() || !rect().contains(mapFromGlobal(globalPos)))
        return;
    // the handler may close the form and destroy this button: nothing of it is used after
    const TNotifyEvent handler = m_click;
    if (handler)
        handler(m_label);
}

bool TTerminalButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_label && watched != m_image)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // the second press of a double click is no second click
        return true;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (isEnabled() && mouse->button() == Qt::LeftButton) {
            OnPressAction();
            m_pressed = true;
        }
        // taken here, so the release comes back to the same child
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            pressReleased(mouse->globalPosition().toPoint());
        return true;
    }
    default:
        return QFrame::eventFilter(watched, event);
    }
}

void TTerminalButton::mousePressEvent(QMouseEvent *event)
{
    if (isEnabled() && event->button() == Qt::LeftButton) {
        OnPressAction();
        m_pressed = true;
    }
    event->accept();
}

void TTerminalButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pressReleased(event->globalPosition().toPoint());
    event->accept();
}

void TTerminalButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void TTerminalButton::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_image->setGeometry(contentsRect());
    m_label->setGeometry(contentsRect());
}

void TTerminalButton::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // also when a parent's enabled state changes the face
    if (event->type() == QEvent::EnabledChange && m_label)
        applyFace();
}

void TTerminalButton::setPanelColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    setAutoFillBackground(true);
}

void TTerminalButton::setLabelColor(const QColor &color)
{
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, color);
    m_label->setPalette(pal);
}
