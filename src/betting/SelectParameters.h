#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The league filter behind the "all leagues" row: the operator picks leading letters of
// league names and a kick-off window. Letters is "*" for no letter, else the letters in
// the order pressed; TimeSpan is the window in hours, "0" for any time. ShowModal gives
// mrOk (1) or mrCancel (2); every showing starts from no filter.
class TF_SelectParameters : public QDialog
{
    Q_OBJECT
public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int NoneTag = 100;

    explicit TF_SelectParameters(QWidget *owner);
    ~TF_SelectParameters() override;

    int ShowModal() { return exec(); }

    QGroupBox *RGTimeSpan = nullptr;
    QList<QRadioButton *> TimeSpanItems;
    QFrame *Panel1 = nullptr;
    QLabel *labPrmptSel = nullptr;
    QLabel *labSel = nullptr;
    // A to Z, then Ä, Ö, Å, Æ
    QList<QPushButton *> LetterButtons;
    QPushButton *btnAE = nullptr;
    QPushButton *btnOE = nullptr;
    QPushButton *btnAA = nullptr;
    QPushButton *btnAEE = nullptr;
    QPushButton *btnNone = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    QString Letters = QStringLiteral("*");
    QString TimeSpan = QStringLiteral("0");

    // The letter button with that caption (btnA .. btnZ, btnAE ..), or null.
    QPushButton *LetterButton(const QString &caption) const;
    int TimeSpanIndex() const;

    void FormShow();
    void btnAClick(QObject *sender);
    void RGTimeSpanClick(int itemIndex);

    void reject() override { done(mrCancel); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *makeLetter(const QString &name, const QString &caption, int index);
};

extern TF_SelectParameters *F_SelectParameters;
