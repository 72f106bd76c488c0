#pragma once

// Money movements of a terminal written straight into the reference server's store, each
// at a chosen time, for the report and ledger tests.

#include "BettingStore.h"
#include "MoneyStore.h"
#include "ServerStore.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>

class ReportSeeder
{
public:
    explicit ReportSeeder(ServerStore &store) : m_store(store) { }

    // A bet: the customer paid totalCents, taxCents of it tax.
    int Bet(int session, qint64 totalCents, qint64 taxCents, const QDateTime &at,
            bool confirm = true)
    {
        BettingStore betting(m_store);
        int betId = 0, trans = 0;
        QString receipt;
        betting.StoreBet(session, totalCents, QStringLiteral("1;x"), {{1, totalCents, 1}}, {},
                         betId, receipt);
        if (confirm) {
            EXPECT_TRUE(betting.ConfirmBet(betId, taxCents, 0.05, at, trans));
        }
        return betId;
    }

    void Deposit(int session, qint64 cents, const QDateTime &at, bool confirm = true)
    {
        MoneyStore money(m_store);
        const auto d = money.StoreDeposit(Account(), cents, session);
        int trans = 0;
        if (confirm) {
            EXPECT_TRUE(money.ConfirmDeposit(d.id, at, trans));
        }
    }

    // Winnings paid by this terminal on a bet placed anywhere.
    void Winnings(int session, qint64 cents, const QDateTime &at)
    {
        const int betId = Bet(999999, 100, 0, at, false);
        Exec("INSERT INTO win_payouts(bet_id, receipt, amount_cents, paid_at, session_no) "
             "VALUES(?, ?, ?, ?, ?)",
             {betId, QStringLiteral("R%1").arg(betId), cents, Iso(at), session});
    }

    // A client account payout of amountCents less chargeCents in cash; status 20 paid,
    // 21 forced, 12 still open.
    void Payout(int session, qint64 amountCents, qint64 chargeCents, const QDateTime &at,
                int status = 20)
    {
        Exec("INSERT INTO payout_requests(rcode, receipt_code, account_id, amount_cents, "
             "charge_cents, status, created_at, completed_at, session_no) "
             "VALUES(?, '123456', ?, ?, ?, ?, ?, ?, ?)",
             {QStringLiteral("RQ%1").arg(++m_requests, 6, 10, QLatin1Char('0')), Account(),
              amountCents, chargeCents, status, Iso(at), status == 12 ? QVariant() : Iso(at),
              status == 12 ? QVariant() : QVariant(session)});
    }

private:
    QString Account()
    {
        if (m_account.isEmpty())
            m_account = MoneyStore(m_store)
                            .OpenAccount(QStringLiteral("reportclient"), QString(), QString(), 0)
                            .id;
        return m_account;
    }
    static QString Iso(const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs); }
    void Exec(const char *sql, const QVariantList &args)
    {
        QSqlQuery q(m_store.Database());
        ASSERT_TRUE(q.prepare(QString::fromLatin1(sql)));
        for (const QVariant &a : args)
            q.addBindValue(a);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    ServerStore &m_store;
    QString m_account;
    int m_requests = 0;
};
