#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>

// Every message box, confirmation and beep of the terminal goes through here, so that
// tests can record them (and answer confirmations) instead of blocking on a modal box.
namespace Messages {

enum class Kind { Message, Error, Confirm, Beep };

// An information box with an OK button.
void ShowMessage(const QString &text);
// An error box with an OK button.
void ShowError(const QString &text);
// The display of an exception that reached the application's default handler.
void ShowException(const std::exception &e);
// A Yes/No question; true for Yes.
bool Confirm(const QString &text);
// The system beep.
void Beep();

// While a Recorder exists, nothing is shown: every call is recorded, and Confirm takes
// its answer from the queue (true when the queue is empty).
class Recorder
{
public:
    struct Entry
    {
        Kind kind;
        QString text;
    };

    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    const QList<Entry> &Entries() const { return m_entries; }
    // Texts of the boxes shown (messages, errors and confirmations), in order.
    QStringList Texts() const;
    int BeepCount() const;
    void SetNextAnswer(bool yes) { m_answers.append(yes); }
    void Clear() { m_entries.clear(); }

    // used by the functions above
    void record(Kind kind, const QString &text) { m_entries.append({kind, text}); }
    bool nextAnswer() { return m_answers.isEmpty() ? true : m_answers.takeFirst(); }

private:
    QList<Entry> m_entries;
    QList<bool> m_answers;
    Recorder *m_previous = nullptr;
};

} // namespace Messages
