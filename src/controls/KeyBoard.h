#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The on-screen keyboard of the touch screen: digit and letter keys, a point, Back Space,
// Shift Case, OK and Cancel above a read-only display of the typed text. The text stays
// between showings, except that leaving password mode empties it. exec() returns mrOk or
// mrCancel.
class TF_KeyBoard : public QDialog
{
    Q_OBJECT
public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    // the longest text the keyboard builds, whatever the maximum length
    static constexpr int MaxTextLength = 31;

    TF_KeyBoard(QWidget *owner, bool password);
    ~TF_KeyBoard() override;

    void SetPasswordMode(bool password);
    // 0 = no limit of its own (MaxTextLength still holds).
    void SetMaxLength(int n);
    int MaxLength() const { return m_maxLength; }
    bool IsUpperCase() const { return m_upperCase; }

    void KeyClick(QObject *sender);
    void btnBackSpaceClick();
    void btnShiftClick();

    // Cancel, Escape and the window's close button all end with mrCancel.
    void reject() override;

    QLabel *labMsg = nullptr;
    QLineEdit *edText = nullptr;
    QWidget *panKeyBoard = nullptr;
    QPushButton *btnBackSpace = nullptr;
    QPushButton *btnShift = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    // "0" to "9"
    QList<QPushButton *> DigitKeys;
    // "A" to "Z" and "."
    QList<QPushButton *> LetterKeys;

private:
    void BuildKeys();
    QPushButton *makeKey(const QString &name, const QString &caption, int left, int top);

    bool m_upperCase = true;
    int m_maxLength = 0;
};

extern TF_KeyBoard *F_KeyBoard;
