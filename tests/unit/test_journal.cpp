// The terminal's journal: an append-only store of the money exchanges, written around the
// server link's exchanges with what the operator needs and nothing secret, and the notice
// of exchanges a stopped terminal left without an outcome.
#include "gui/JournalTestSupport.h"
#include "journal/JournalScreen.h"

#include <QDateTime>
#include <QSqlError>
#include <QTemporaryDir>

namespace {

// Appends a send row and an outcome row linked to it, then leaves the scope to close the journal.
// It reopens the same file with a fresh TJournal, so the checks show the rows were stored in the
// file and not only held in memory. A second, raw connection then tries to change the table
// directly.
TEST(JournalStore, RowsAreAppendedNeverChangedAndSurviveReopening)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("journal.db"));
    // first keeps the id that Append returned for the send row. The outcome row points back to it
    // through Exchange, and the reopened journal looks both entries up by it.
    qint64 first = 0;
    {
        TJournal journal(file);
        TJournalEntry e;
        e.Row = QStringLiteral("send");
        e.Procedure = QStringLiteral("KPXPLACE");
        e.AmountCents = 1050;
        first = journal.Append(e);
        TJournalEntry o;
        o.Row = QStringLiteral("outcome");
        // Exchange ties the outcome row to its send row, and OutcomeOf(first) below finds the
        // outcome through this link.
        o.Exchange = first;
        o.Outcome = QStringLiteral("placed");
        journal.Append(o);
    }
    TJournal journal(file);
    EXPECT_EQ(journal.RowCount(), 2);
    EXPECT_EQ(journal.Entry(first).AmountCents.value_or(-1), 1050);
    EXPECT_EQ(journal.OutcomeOf(first).Outcome, "placed");
    // Day is never set on the entry, so a non-empty Day shows that the journal fills it in when it
    // appends the row.
    EXPECT_FALSE(journal.Entry(first).Day.isEmpty());

    // the database itself refuses to change or drop a row
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
    db.setDatabaseName(file);
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        // The journal expects the database itself to refuse the UPDATE and the DELETE, and the
        // error text has to name the append-only rule.
        EXPECT_FALSE(q.exec(QStringLiteral("UPDATE entries SET amount_cents = 1 WHERE id = 1")));
        EXPECT_TRUE(q.lastError().text().contains("append-only")) << q.lastError().text().toStdString();
        EXPECT_FALSE(q.exec(QStringLiteral("DELETE FROM entries")));
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        EXPECT_EQ(q.value(0).toString(), "wal");
    }
    db.close();
    // The handle is emptied before removeDatabase, because Qt keeps a connection and warns while a
    // QSqlDatabase still refers to it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    // The journal's own connection still reads 1050 cents after the refused writes.
    EXPECT_EQ(journal.Entry(first).AmountCents.value_or(-1), 1050);
}

// AmountCents turns text into exact integer cents, or nullopt. A comma works as the decimal
// separator ("12,5" gives 1250), surrounding spaces are trimmed, and a whole number is scaled by
// 100 ("7" gives 700). A third decimal digit is rounded: "2.345" gives 235 and "2.344" gives 234.
// Empty text, letters, a second point and an exponent give nullopt. CentsText always prints two
// decimals and puts the sign in front even when the whole part is zero (-5 gives "-0.05").
TEST(JournalStore, AmountsAreExactCents)
{
    struct Case
    {
        const char *text;
        std::optional<qint64> cents;
    };
    const Case cases[] = {
        {"10.00", 1000}, {"12,5", 1250},   {"0.10", 10},          {"-3.20", -320},
        {"7", 700},      {" 8.01 ", 801},  {"2.345", 235},        {"2.344", 234},
        {".5", 50},      {"", std::nullopt}, {"abc", std::nullopt}, {"1.2.3", std::nullopt},
        {"1e5", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AmountCents(QString::fromLatin1(c.text)), c.cents) << c.text;
    EXPECT_EQ(CentsText(1250), "12.50");
    EXPECT_EQ(CentsText(-5), "-0.05");
}

// The tests below use the owner, coupon, link, server, journal and recorder that JournalFixture
// provides, together with its helpers PlaceBet and AllRows.
class JournalRecording : public JournalFixture
{
};

// A placed and confirmed bet: a send row before each request and an outcome row after it,
// with amount, receipt number, bet id, user, terminal and currency, and no session secret.
TEST_F(JournalRecording, PlacedBetIsJournalledWithItsFiguresAndNoSecret)
{
    TBetPlacement placement(&owner, *coupon);
    // A stake of 10.0 must appear as 1000 cents in the journal. A zero return from PlaceBet is the
    // success case here.
    ASSERT_EQ(PlaceBet(placement, 10.0), 0);
    ASSERT_GT(placement.ReceiptNumber, 0);

    // Exchanges(date) pairs each send row with its outcome row. Placing and then confirming the
    // bet gives two exchanges, in the order they were sent.
    const QList<TJournalExchange> day = journal->Exchanges(QDate::currentDate());
    ASSERT_EQ(day.size(), 2);
    const TJournalExchange &place = day[0];
    EXPECT_EQ(place.Send.Procedure, "KPXPLACE");
    EXPECT_EQ(place.Send.Kind, "bet");
    EXPECT_EQ(place.Send.AmountCents.value_or(-1), 1000);
    EXPECT_EQ(place.Send.User, "demo");
    EXPECT_EQ(place.Send.Terminal, link->SessionNumber);
    EXPECT_EQ(place.Send.Currency, "EUR");
    // Detail carries the stake with two decimals, in the form MS=10.00.
    EXPECT_TRUE(place.Send.Detail.contains("MS=10.00"));
    ASSERT_TRUE(place.HasOutcome());
    EXPECT_EQ(place.Outcome.Outcome, "placed");
    EXPECT_EQ(place.Outcome.Receipt, QString::number(placement.ReceiptNumber));
    EXPECT_EQ(place.Outcome.BetId, QString::number(placement.BetId));

    const TJournalExchange &confirm = day[1];
    EXPECT_EQ(confirm.Send.Procedure, "KPXUBPLACE");
    // The confirmation's send row already carries the bet id and receipt number that the placement
    // returned.
    EXPECT_EQ(confirm.Send.BetId, QString::number(placement.BetId));
    EXPECT_EQ(confirm.Send.Receipt, QString::number(placement.ReceiptNumber));
    ASSERT_TRUE(confirm.HasOutcome());
    EXPECT_EQ(confirm.Outcome.Outcome, "confirmed");
    EXPECT_EQ(confirm.Outcome.AmountCents.value_or(-1), 1000);

    // The two exchanges together give one total: one bet of 1000 cents, even though both exchanges
    // carry 1000. So the confirmation is not counted as a second bet.
    const QList<TKindTotal> totals = DayTotals(day);
    ASSERT_EQ(totals.size(), 1);
    EXPECT_EQ(totals[0].Kind, "bet");
    EXPECT_EQ(totals[0].Count, 1);
    EXPECT_EQ(totals[0].Cents, 1000);

    // nothing that opens the session: the cookie, the tokens, the password
    const QStringList secrets {link->SessionCookie(), QStringLiteral("DATA1="),
                               QStringLiteral("DATA2="), QStringLiteral("DATA4="),
                               QStringLiteral("DATA0="), QStringLiteral("password"),
                               QStringLiteral("SID0")};
    // Every cell of every row is checked case-insensitively against each secret, and each hit is
    // reported with the cell it was found in.
    for (const QStringList &row : AllRows())
        for (const QString &cell : row)
            for (const QString &secret : secrets)
                EXPECT_FALSE(cell.contains(secret, Qt::CaseInsensitive))
                    << secret.toStdString() << " in " << cell.toStdString();
    // the exchanges that move no money are not journalled
    EXPECT_EQ(AllRows().size(), 4);
}

// Each way an exchange can end, as the outcome row says it.
TEST_F(JournalRecording, OutcomesOfRefusedLostAndUnreadablePlacements)
{
    struct Case
    {
        const char *name;
        ServerFault fault;
        bool unknownCompetitor;
        const char *outcome;
    };
    // A Drop fault makes the server send no reply. RemoveKeys takes the ERROR key out of the
    // reply, so the reply gives no verdict.
    ServerFault drop;
    drop.kind = ServerFault::Drop;
    ServerFault noError;
    noError.kind = ServerFault::RemoveKeys;
    noError.removeKeys = {QStringLiteral("ERROR")};
    const Case cases[] = {
        {"refused", ServerFault(), true, "refused"},
        {"no verdict", noError, false, "not confirmed"},
        // last: a lost reply ends the session, so no later placement is sent
        {"dropped", drop, false, "lost in transport"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Faults are cleared at the start of each round, so the previous case's fault does not
        // carry over.
        server->ClearFaults();
        server->SetFault(QString::fromLatin1(ProcKey::KPXPLACE), c.fault);
        // The coupon is copied, so the changed competitor id stays within this one case.
        TCouponRecord copy = *coupon;
        if (c.unknownCompetitor)
            copy.Entries[1].Selections[0].CompetitorId = 987654321;
        TBetPlacement placement(&owner, copy);
        // The row count taken before the attempt shows that exactly two rows were added, a send
        // and its outcome.
        const int before = journal->RowCount();
        EXPECT_LT(PlaceBet(placement, 5.0), 0);
        // Last("send") returns the most recent send row. Its Id leads to the outcome row.
        const TJournalEntry send = journal->Last(QStringLiteral("send"));
        EXPECT_EQ(send.Procedure, "KPXPLACE");
        EXPECT_EQ(send.AmountCents.value_or(-1), 500);
        const TJournalEntry outcome = journal->OutcomeOf(send.Id);
        EXPECT_EQ(outcome.Outcome, c.outcome);
        EXPECT_EQ(journal->RowCount(), before + 2); // no confirmation was sent
        if (c.unknownCompetitor) {
            // For a refusal, the outcome's Message must equal the ERRMSG value parsed from the raw
            // reply the link last received.
            TBaseStringList reply;
            reply.SetText(link->GetReplyText());
            EXPECT_FALSE(outcome.Message.isEmpty());
            EXPECT_EQ(outcome.Message, reply.Values("ERRMSG"));
        }
    }
}

// An exchange left without an outcome is named to the operator when the terminal starts,
// once, with what to check.
TEST_F(JournalRecording, ExchangeWithoutOutcomeIsReportedOnceAtStart)
{
    // Two send rows are appended with no outcome rows, which is how a terminal that stopped in
    // mid-exchange leaves the journal.
    TJournalEntry send;
    send.Row = QStringLiteral("send");
    send.Procedure = QStringLiteral("KPXPLACE");
    send.Kind = QStringLiteral("bet");
    send.User = QStringLiteral("demo");
    send.Currency = QStringLiteral("EUR");
    send.AmountCents = 1234;
    journal->Append(send);
    TJournalEntry payout;
    payout.Row = QStringLiteral("send");
    payout.Procedure = QStringLiteral("KPXINSPAY");
    payout.Kind = QStringLiteral("winnings payout");
    payout.Receipt = QStringLiteral("4711");
    payout.AmountCents = 5000;
    payout.Currency = QStringLiteral("EUR");
    journal->Append(payout);

    // The recorder is cleared so that only the notices from this start are counted.
    recorder.Clear();
    ASSERT_TRUE(StartJournal(nullptr));
    // journal is pointed at TermJournal, the journal that StartJournal set up.
    journal = TermJournal;
    // A single notice names both unresolved exchanges. Each one shows its kind with the procedure,
    // the amount in currency and cents (1234 becomes "EUR 12.34"), the user or the receipt number,
    // and what the operator should check.
    ASSERT_EQ(recorder.Texts().size(), 1);
    const QString text = recorder.Texts()[0];
    EXPECT_TRUE(text.contains("bet (KPXPLACE)")) << text.toStdString();
    EXPECT_TRUE(text.contains("amount EUR 12.34")) << text.toStdString();
    EXPECT_TRUE(text.contains("by demo")) << text.toStdString();
    EXPECT_TRUE(text.contains("whether the bet was placed")) << text.toStdString();
    EXPECT_TRUE(text.contains("winnings payout (KPXINSPAY)")) << text.toStdString();
    EXPECT_TRUE(text.contains("receipt 4711")) << text.toStdString();
    EXPECT_TRUE(text.contains("already paid out")) << text.toStdString();

    // A second start gives no notice and Unresolved is empty, so the first start left these
    // exchanges no longer unresolved.
    recorder.Clear();
    ASSERT_TRUE(StartJournal(nullptr));
    journal = TermJournal;
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('\n').toStdString();
    EXPECT_TRUE(journal->Unresolved().isEmpty());
}

// DayCsv writes a header line and then one CRLF-ended line per exchange. Text cells containing
// commas or quotes are quoted, with inner quotes doubled. A cell starting with "=", which
// spreadsheet programs would read as a formula, gets a leading apostrophe. 333 cents is written as
// 3.33.
TEST(JournalScreenData, CsvQuotesTextAndKeepsAmountsExact)
{
    TJournalExchange x;
    x.Send.At = QStringLiteral("2026-12-12T10:00:00.000+01:00");
    x.Send.Kind = QStringLiteral("bet");
    x.Send.Procedure = QStringLiteral("KPXPLACE");
    x.Send.AmountCents = 333;
    x.Send.Currency = QStringLiteral("EUR");
    x.Outcome.Id = 2;
    x.Outcome.Outcome = QStringLiteral("refused");
    x.Outcome.Message = QStringLiteral("=stake \"too\" high, sorry");
    x.Outcome.AmountCents = 333;
    // SkipEmptyParts drops the empty piece left after the final CRLF, so two lines means the
    // header plus one exchange.
    const QStringList lines = DayCsv({x}).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], "2026-12-12T10:00:00.000+01:00,bet,KPXPLACE,refused,,,3.33,EUR,,,"
                        "\"'=stake \"\"too\"\" high, sorry\"");
}

} // namespace
