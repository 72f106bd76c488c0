/*
 * Shows the terminal's message boxes, confirmations and beeps, or records them while a Recorder
 * exists. Recorders nest like a stack: each becomes current and restores the previous one when
 * destroyed. Messages and errors are logged on both paths. In recording mode, Confirm returns the
 * next queued answer, or true when none is queued. Boxes open over the active modal widget when
 * there is one, else over the active window, titled with the application display name or "Stakora"
 * when that is empty.
 */
#include "Messages.h"

#include "Exceptions.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>

Q_LOGGING_CATEGORY(lcMessages, "stakora.messages")

namespace Messages {

namespace {
Recorder *g_recorder = nullptr;

QWidget *dialogParent()
{
    // A modal box comes first so that a message raised from inside a dialog stays on top of it.
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                             : QApplication::activeWindow();
}
QString title()
{
    return QApplication::applicationDisplayName().isEmpty()
        ? QStringLiteral("Stakora")
        : QApplication::applicationDisplayName();
}
} // namespace

Recorder::Recorder() : m_previous(g_recorder)
{
    g_recorder = this;
}

Recorder::~Recorder()
{
    g_recorder = m_previous;
}

QStringList Recorder::Texts() const
{
    QStringList out;
    for (const Entry &e : m_entries)
        if (e.kind != Kind::Beep)
            out << e.text;
    return out;
}

int Recorder::BeepCount() const
{
    int n = 0;
    for (const Entry &e : m_entries)
        n += e.kind == Kind::Beep;
    return n;
}

void ShowMessage(const QString &text)
{
    qCInfo(lcMessages).noquote() << "message:" << text;
    if (g_recorder) {
        g_recorder->record(Kind::Message, text);
        return;
    }
    QMessageBox::information(dialogParent(), title(), text);
}

void ShowError(const QString &text)
{
    qCWarning(lcMessages).noquote() << "error:" << text;
    if (g_recorder) {
        g_recorder->record(Kind::Error, text);
        return;
    }
    QMessageBox::critical(dialogParent(), title(), text);
}

void ShowException(const std::exception &e)
{
    // The operator text comes from Message() for the terminal's own exceptions; any other
    // exception's what() is read as UTF-8.
    if (const auto *ex = dynamic_cast<const Exception *>(&e))
        ShowError(ex->Message());
    else
        ShowError(QString::fromUtf8(e.what()));
}

bool Confirm(const QString &text)
{
    if (g_recorder) {
        g_recorder->record(Kind::Confirm, text);
        return g_recorder->nextAnswer();
    }
    return QMessageBox::question(dialogParent(), title(), text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void Beep()
{
    if (g_recorder) {
        g_recorder->record(Kind::Beep, QString());
        return;
    }
    QApplication::beep();
}

} // namespace Messages
