#pragma once

#include <QFrame>
#include <QList>
#include <QMap>
#include <QString>

class QGridLayout;
class QLabel;
class QVBoxLayout;

// The generated bet as the wizard shows it: captioned summary values above one row per
// leg (number, home and away team, mark and odds, and a caption line of league and
// kick-off). The panel grows with its rows; the scroll box it sits in scrolls.
class TMatchDisplay : public QFrame
{
    Q_OBJECT
public:
    explicit TMatchDisplay(QWidget *parent);

    // Captions of the summary values (text numbers).
    enum Caption {
        PotentialWin = 218,
        ReceiptNo = 38,
        Payout = 25,
        Tax = 219,
        Total = 180,
        Stake = 24,
        Bets = 23,
        Lines = 56,
    };

    // Every value emptied and every row removed.
    void Clear();
    void AddRow(int number, const QString &home, const QString &away, const QString &mark,
                const QString &caption, const QString &oddsText = QString());

    void SetPotentialWin(const QString &text) { setValue(PotentialWin, text); }
    void SetReceipt(const QString &text) { setValue(ReceiptNo, text); }
    void SetPayout(const QString &text) { setValue(Payout, text); }
    void SetTax(const QString &text) { setValue(Tax, text); }
    void SetTotal(const QString &text) { setValue(Total, text); }
    void SetStake(const QString &text) { setValue(Stake, text); }
    void SetBets(const QString &text) { setValue(Bets, text); }
    void SetLines(const QString &text) { setValue(Lines, text); }

    // Sets the captions from the text table.
    void SetCaptions();

    int RowCount() const { return int(m_rows.size()); }
    QFrame *Row(int index) const { return m_rows.value(index); }
    QString Value(Caption caption) const;

private:
    void setValue(Caption caption, const QString &text);

    QGridLayout *m_summary = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QMap<int, QLabel *> m_captions;
    QMap<int, QLabel *> m_values;
    QList<QFrame *> m_rows;
};
