#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The numeric keypad of the touch screen. The display labText shows what has been typed;
// keys 0-9 append a digit, "." starts the decimals (once), C clears. exec() returns mrOk or
// mrCancel; on OK the caller reads Text() (the display) or Value().
//
// Decimal mode (the default) is for amounts: the display starts at "0", a leading zero is
// replaced by the first digit, and at most two decimals are taken, since every amount is
// shown and sent with two. SetDecimalMode(false) is for telephone numbers: digits only, no
// point, leading zeros kept, the display starts empty. The mode holds for one showing and
// returns to decimal mode when the keypad closes. A key that is not taken beeps.
//
// The arithmetic keys * / - + +/- = (tags 12, 13, 14, 15, 17, 20) belong to the layout but
// stay hidden, and a click on them changes nothing: the terminal asks for numbers, never for
// sums.
class TF_Keypad : public QDialog
{
    Q_OBJECT
public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    // the longest entry: the longest telephone numbers and receipt numbers fit
    static constexpr int MaxLength = 20;
    static constexpr int MaxDecimals = 2;

    static constexpr int PointTag = 16;
    static constexpr int MulTag = 12;
    static constexpr int DivTag = 13;
    static constexpr int MinusTag = 14;
    static constexpr int PlusTag = 15;
    static constexpr int SignTag = 17;
    static constexpr int EqualsTag = 20;

    explicit TF_Keypad(QWidget *owner);
    ~TF_Keypad() override;

    void SetPrompt(const QString &text);
    void SetDecimalMode(bool decimal);
    bool DecimalMode() const { return m_decimal; }
    // The display's text.
    QString Text() const;
    // The display read as a number; 0 when it holds none.
    double Value() const;
    // Back to the empty entry.
    void Clear();

    // The one handler of every key; the key is told by its tag (C by itself).
    void KeyClick(QObject *sender);

    void done(int result) override;
    void reject() override;

    QLabel *labText = nullptr;
    QLabel *labMsg = nullptr;
    QWidget *panKeys = nullptr;
    QList<QPushButton *> DigitKeys; // index = digit
    QPushButton *btnPoint = nullptr;
    QPushButton *btnClear = nullptr;
    QList<QPushButton *> ArithmeticKeys;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnOk = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *makeKey(const QString &name, const QString &caption, int tag);
    void appendDigit(QChar digit);
    void appendPoint();
    void showEntry();

    QString m_entry;
    bool m_decimal = true;
};

extern TF_Keypad *F_Keypad;

// Creates F_Keypad once, owned by the main window, and returns it.
TF_Keypad *EnsureKeypad(QWidget *mainWindow);
