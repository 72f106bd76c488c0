/*
 * Keeps client money over the server's store: it settles fixture and special-event results, works
 * out and pays a confirmed bet's winnings, opens client accounts, stores and confirms deposits,
 * records SMS texts, and runs payout requests that a counter completes with the client's receipt
 * code or forces with a reason. Each write method works inside a StoreTransaction and calls Commit
 * once its changes are written. Winnings are not stored ahead of time. Evaluate recomputes them
 * from bet_legs and bet_stakes against fixture_results and event_results, so a result must be
 * settled before a bet can be paid. Once a win_payouts row exists, the paid amount is reported
 * instead. MoneyAdminCommand turns admin queries into NAME=value reply lines, and SeedDemo fills a
 * demo database once, leaving its receipts and codes in meta for DemoInfo.
 */
#include "MoneyStore.h"
#include "SqlStatements.h"

#include "BettingStore.h"

#include "platform/Exceptions.h"

#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>

namespace {

using Wide = __int128;

// Every statement of this file goes through here with positional '?' arguments, so values are
// bound rather than pasted into the SQL text.
QSqlQuery Exec(const QSqlDatabase &db, const QString &sql, const QVariantList &args = {})
{
    return SqlStatements::Run(db, sql, args);
}

// Gives 0 when the query yields no row, which the count checks rely on. A balance read for an
// unknown account also comes back as 0.
qint64 ScalarInt(const QSqlDatabase &db, const QString &sql, const QVariantList &args = {})
{
    QSqlQuery q = Exec(db, sql, args);
    return q.next() ? q.value(0).toLongLong() : 0;
}

QString NowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// The compiler builtins report overflow as true, so these wrappers return true when the result
// fits in the 128-bit Wide and false when it does not.
bool Mul(Wide a, Wide b, Wide &out)
{
    return !__builtin_mul_overflow(a, b, &out);
}

bool Add(Wide a, Wide b, Wide &out)
{
    return !__builtin_add_overflow(a, b, &out);
}

// The market a leg's bet type is priced in (as the placement reads it).
int MarketOf(int betType)
{
    // Bet types 2, 3 and 5 have the same values as the Market constants. Every other type,
    // including 1, is read as the match market.
    switch (betType) {
    case 2:
        return Market::Special;
    case 3:
        return Market::CorrectScore;
    case 5:
        return Market::HalfFull;
    default:
        return Market::Match;
    }
}

// Half-time and full-time scores of one settled fixture, as stored in fixture_results.
struct FixtureResult
{
    MoneyStore::Score ht;
    MoneyStore::Score ft;
};

// Gives no value while the fixture has no fixture_results row; SelectionWon treats that as an
// unsettled leg.
std::optional<FixtureResult> ReadFixtureResult(const QSqlDatabase &db, int fixtureId)
{
    QSqlQuery q = Exec(db,
                       QStringLiteral("SELECT ht_home, ht_away, ft_home, ft_away FROM "
                                      "fixture_results WHERE fixture_id = ?"),
                       {fixtureId});
    if (!q.next())
        return std::nullopt;
    return FixtureResult {{q.value(0).toInt(), q.value(1).toInt()},
                          {q.value(2).toInt(), q.value(3).toInt()}};
}

// 0 home, 1 draw, 2 away.
int Side(MoneyStore::Score s)
{
    // For example, 2-1 gives 0, 1-1 gives 1 and 0-3 gives 2.
    return s.home > s.away ? 0 : s.home == s.away ? 1 : 2;
}

// Reads one half of a half-time/full-time outcome name. Any name other than these three gives -1,
// which never equals a Side value, so such a selection cannot win.
int SideOfName(const QString &name)
{
    if (name == QLatin1String("Home"))
        return 0;
    if (name == QLatin1String("Draw"))
        return 1;
    if (name == QLatin1String("Away"))
        return 2;
    return -1;
}

// Whether one selection won: none while its event has no result.
std::optional<bool> SelectionWon(const QSqlDatabase &db, int betType, int eventId, int outcomeId)
{
    // Special legs are judged by the single winner stored for the event. Every other market is
    // judged from the fixture's scores.
    const int market = MarketOf(betType);
    if (market == Market::Special) {
        QSqlQuery q = Exec(db, QStringLiteral("SELECT winner_id FROM event_results WHERE event_id = ?"),
                           {eventId});
        if (!q.next())
            return std::nullopt;
        return q.value(0).toInt() == outcomeId;
    }
    // For match, correct-score and half/full legs, the leg's event id is looked up as a fixture id
    // both here and in the outcome query below.
    const auto result = ReadFixtureResult(db, eventId);
    if (!result)
        return std::nullopt;
    QSqlQuery q = Exec(db,
                       QStringLiteral("SELECT o.ord, o.name, f.home, f.away, f.comp_count FROM "
                                      "outcomes o JOIN fixtures f ON f.fixture_id = o.fixture_id "
                                      "WHERE o.market = ? AND o.outcome_id = ? AND "
                                      "o.fixture_id = ?"),
                       {market, outcomeId, eventId});
    if (!q.next())
        return false; // no longer in the catalogue: it cannot have won
    const int ord = q.value(0).toInt();
    const QString name = q.value(1).toString();
    const QString home = q.value(2).toString();
    const QString away = q.value(3).toString();
    const int competitors = q.value(4).toInt();
    const MoneyStore::Score ft = result->ft;
    // Only the full-time score is needed for match and correct-score outcomes; half/full outcomes
    // also read the half-time score.
    switch (market) {
    case Market::Match: {
        const int side = Side(ft);
        if (competitors == 2) // two-way: no draw outcome, a draw wins neither side
            return (ord == 1 && side == 0) || (ord == 2 && side == 2);
        // In a three-way market the ord values 1, 2 and 3 are home, draw and away. A 0-2 result
        // gives side 2, so only ord 3 wins.
        return ord - 1 == side;
    }
    case Market::CorrectScore: {
        // "<home> 2-1": the home side won 2-1; "<away> 2-1": the away side did;
        // "Draw 1-1". The listed score is the winner's goals first.
        const QString score = name.section(QLatin1Char(' '), -1);
        // Example: for "Arsenal 2-1" the score is "2-1" and who is "Arsenal". A name without a
        // two-part score, such as one with no hyphen in its last word, gives false.
        const QString who = name.left(name.size() - score.size()).trimmed();
        const QStringList goals = score.split(QLatin1Char('-'));
        if (goals.size() != 2)
            return false;
        const int a = goals[0].toInt(), b = goals[1].toInt();
        if (who == home)
            return ft.home == a && ft.away == b;
        // With the away side named, the listed 2-1 means a full time of home 1, away 2.
        if (who == away)
            return ft.away == a && ft.home == b;
        if (who == QLatin1String("Draw"))
            return a == b && ft.home == a && ft.away == b;
        return false;
    }
    case Market::HalfFull: {
        // "Home/Draw" wins only when the half-time side is home and the full-time side is draw,
        // for example 1-0 at half time and 1-1 at full time.
        const QStringList parts = name.split(QLatin1Char('/'));
        if (parts.size() != 2)
            return false;
        return SideOfName(parts[0]) == Side(result->ht) && SideOfName(parts[1]) == Side(ft);
    }
    default:
        return false;
    }
}

// Digits come from the system random generator, and leading zeros are allowed, so the text always
// has count characters.
QString DrawDigits(int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return s;
}

// Upper-case letters A to Z only, matching the upper-casing that FindPayoutRequest applies to a
// request code before looking it up.
QString DrawLetters(int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'A' + QRandomGenerator::system()->bounded(26));
    return s;
}

// Ids are "ST" and six digits. The draw retries until one is unused in accounts and throws after
// 1000 taken draws.
QString DrawAccountId(const QSqlDatabase &db)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString id = QStringLiteral("ST") + DrawDigits(6);
        if (!ScalarInt(db, QStringLiteral("SELECT count(*) FROM accounts WHERE account_id = ?"), {id}))
            return id;
    }
    throw Exception(QStringLiteral("No free account id"));
}

// The column order must match AccountColumns: id, user name, mobile, email, balance.
MoneyStore::Account ReadAccount(const QSqlQuery &q)
{
    return MoneyStore::Account {q.value(0).toString(), q.value(1).toString(),
                                q.value(2).toString(), q.value(3).toString(),
                                q.value(4).toLongLong()};
}

const char AccountColumns[] = "account_id, user_name, mobile, email, balance_cents";

// The where text is pasted into the SQL, and only value is bound. Callers here pass fixed
// conditions with a single '?'.
std::optional<MoneyStore::Account> AccountWhere(const QSqlDatabase &db, const QString &where,
                                                const QString &value)
{
    QSqlQuery q = Exec(db,
                       QStringLiteral("SELECT ") + QLatin1String(AccountColumns)
                           + QStringLiteral(" FROM accounts WHERE ") + where,
                       {value});
    if (!q.next())
        return std::nullopt;
    return ReadAccount(q);
}

const char RequestColumns[]
    = "r.wid, r.rcode, r.receipt_code, r.account_id, a.user_name, r.amount_cents, "
      "r.charge_cents, r.status, r.wrong_codes, r.created_at, r.completed_at, r.session_no, "
      "r.forced, r.reason";

// The value indexes follow the order of RequestColumns; adding a column to one means updating the
// other.
MoneyStore::PayoutRequest ReadRequest(const QSqlQuery &q)
{
    MoneyStore::PayoutRequest r;
    r.wid = q.value(0).toInt();
    r.requestCode = q.value(1).toString();
    r.receiptCode = q.value(2).toString();
    r.accountId = q.value(3).toString();
    r.userName = q.value(4).toString();
    r.amountCents = q.value(5).toLongLong();
    r.chargeCents = q.value(6).toLongLong();
    r.status = q.value(7).toInt();
    r.wrongCodes = q.value(8).toInt();
    r.createdAt = q.value(9).toString();
    r.completedAt = q.value(10).toString();
    r.sessionNumber = q.value(11).toInt();
    r.forced = q.value(12).toInt() != 0;
    r.reason = q.value(13).toString();
    return r;
}

std::optional<MoneyStore::PayoutRequest> RequestWhere(const QSqlDatabase &db,
                                                      const QString &where, const QVariant &value)
{
    QSqlQuery q = Exec(db,
                       QStringLiteral("SELECT ") + QLatin1String(RequestColumns)
                           + QStringLiteral(" FROM payout_requests r JOIN accounts a ON "
                                            "a.account_id = r.account_id WHERE ")
                           + where,
                       {value});
    if (!q.next())
        return std::nullopt;
    return ReadRequest(q);
}

// Each side takes one or two digits, so "2-1" gives {2, 1}. "100-0" and "2:1" are refused.
bool ParseScore(const QString &text, MoneyStore::Score &score)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})-(\\d{1,2})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    score = {m.captured(1).toInt(), m.captured(2).toInt()};
    return true;
}

// Works out where a bet stands: not found, already paid, still open, lost, payable or too large. A
// payable bet comes with its amount in cents.
MoneyStore::Winnings Evaluate(const QSqlDatabase &db, const QString &receipt)
{
    MoneyStore::Winnings w;
    QSqlQuery b = Exec(db,
                       QStringLiteral("SELECT bet_id, tax_rate FROM bets WHERE receipt = ? AND "
                                      "confirmed = 1"),
                       {receipt.trimmed()});
    // A blank receipt, or one that matches no confirmed bet, returns the default Winnings with
    // betId 0.
    if (receipt.trimmed().isEmpty() || !b.next())
        return w;
    w.betId = b.value(0).toInt();
    const double rate = b.value(1).toDouble();

    QSqlQuery paid = Exec(db,
                          QStringLiteral("SELECT amount_cents, paid_at, session_no FROM "
                                         "win_payouts WHERE bet_id = ?"),
                          {w.betId});
    // A bet that has already been paid reports the stored payout and is not evaluated again, so
    // later catalogue changes cannot alter what was paid.
    if (paid.next()) {
        w.state = MoneyStore::WinState::Paid;
        w.amountCents = paid.value(0).toLongLong();
        w.paidAt = LocalTimeText(paid.value(1).toString());
        w.paidBySession = paid.value(2).toInt();
        return w;
    }

    // per leg, the sum of the odds (in hundredths) of its winning selections
    QMap<int, Wide> legWins;
    QSqlQuery legs = Exec(db,
                          QStringLiteral("SELECT leg_no, bet_type, event_id, outcome_id, odds "
                                         "FROM bet_legs WHERE bet_id = ? ORDER BY leg_no"),
                          {w.betId});
    bool open = false;
    while (legs.next()) {
        const int legNo = legs.value(0).toInt();
        // Every leg gets an entry, even one with no winning selection, so losing legs still count
        // toward the leg total. A leg already present keeps its sum.
        legWins.insert(legNo, legWins.value(legNo, 0));
        const auto won = SelectionWon(db, legs.value(1).toInt(), legs.value(2).toInt(),
                                      legs.value(3).toInt());
        // A leg whose event has no result yet makes the whole bet open. The loop still runs to the
        // end, but the result is Open.
        if (!won) {
            open = true;
            continue;
        }
        qint64 odds = 0;
        // Odds were stored as decimal text, so "3.25" parses to 325 hundredths. Text that does not
        // parse adds nothing.
        if (*won && ParseMoneyCents(legs.value(4).toString(), odds))
            legWins[legNo] += odds;
    }
    if (open) {
        w.state = MoneyStore::WinState::Open;
        return w;
    }

    // e[k]: the sum, over every choice of k legs, of the product of their winning odds
    const QList<Wide> wins = legWins.values();
    // e has one slot per leg count. e[0] = 1 is the empty product, which the first multiplication
    // builds on.
    QList<Wide> e(wins.size() + 1, 0);
    e[0] = 1;
    bool fits = true;
    // Counting k downward lets each leg enter a product once. With odds 300 and 325, e goes from
    // [1,0,0] to [1,300,0] and then to [1,625,97500]. A losing leg has value 0 and so adds nothing
    // to any product it is part of.
    for (Wide v : wins)
        for (qsizetype k = wins.size(); k >= 1 && fits; --k) {
            Wide term = 0;
            fits = Mul(e[k - 1], v, term) && Add(e[k], term, e[k]);
        }

    // each stake size: its stake after tax times e[k] over (lines x 100^k), rounded half up
    Wide total = 0;
    QSqlQuery stakes = Exec(db,
                            QStringLiteral("SELECT size, amount_cents, lines FROM bet_stakes "
                                           "WHERE bet_id = ? ORDER BY size"),
                            {w.betId});
    while (fits && stakes.next()) {
        const int size = stakes.value(0).toInt();
        const qint64 lines = stakes.value(2).toLongLong();
        // A stake size outside 1 to the leg count, or a stake with no lines, is skipped and pays
        // nothing.
        if (size < 1 || size >= e.size() || lines <= 0)
            continue;
        const qint64 lineTotal = stakes.value(1).toLongLong() * lines;
        // Tax is taken from the stake before the winnings are computed. For example, 1000 cents at
        // rate 0.05 gives tax 50 and a net stake of 950.
        const qint64 net = lineTotal - std::llround(double(lineTotal) * rate);
        // The denominator is lines × 100^size, which turns a product of size hundredth odds back
        // into a multiplier for one line's share.
        Wide denominator = lines;
        for (int i = 0; i < size && fits; ++i)
            fits = Mul(denominator, 100, denominator);
        Wide numerator = 0;
        // Half-up rounding is done in integers as (2·net·e + d) / (2d). The demo double gives
        // (2·500·97500 + 10000) / 20000 = 4875, which is 48.75.
        fits = fits && Mul(Wide(net), e[size], numerator) && Mul(numerator, 2, numerator)
            && Add(numerator, denominator, numerator);
        if (fits)
            fits = Add(total, numerator / (2 * denominator), total);
    }
    // The cap at half of qint64 leaves room for cent sums later on. Overflow at any step gives
    // TooLarge instead of a wrong amount.
    if (!fits || total > Wide(std::numeric_limits<qint64>::max() / 2)) {
        w.state = MoneyStore::WinState::TooLarge;
        return w;
    }
    w.amountCents = qint64(total);
    // A settled bet whose products all come to 0, because no stake size has enough winning legs,
    // is Lost.
    w.state = w.amountCents > 0 ? MoneyStore::WinState::Payable : MoneyStore::WinState::Lost;
    return w;
}

} // namespace

// Accepts one to nine whole digits and, after '.' or ',', one or two decimals: "12.5" gives 1250
// and "12,05" gives 1205. Signs, thousands separators and three decimals are refused.
bool ParseMoneyCents(const QString &text, qint64 &cents)
{
    static const QRegularExpression money(QStringLiteral("^(\\d{1,9})(?:[.,](\\d{1,2}))?$"));
    const auto m = money.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    cents = m.captured(1).toLongLong() * 100;
    if (!m.captured(2).isEmpty())
        cents += m.captured(2).leftJustified(2, QLatin1Char('0')).toLongLong();
    return true;
}

// Always gives two decimals: -1234 becomes "-12.34" and 5 becomes "0.05".
QString MoneyText(qint64 cents)
{
    const qint64 a = cents < 0 ? -cents : cents;
    return QString::asprintf("%s%lld.%02lld", cents < 0 ? "-" : "", static_cast<long long>(a / 100),
                             static_cast<long long>(a % 100));
}

// Accepts ISO text with or without milliseconds and reads it as UTC. Text that is not a date is
// returned unchanged.
QString LocalTimeText(const QString &isoUtc)
{
    QDateTime t = QDateTime::fromString(isoUtc, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(isoUtc, Qt::ISODate);
    if (!t.isValid())
        return isoUtc;
    t.setTimeSpec(Qt::UTC);
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Bets and deposits share one receipt space, since the query checks both tables. The draw throws
// after 1000 taken numbers.
QString MoneyStore::DrawReceiptNumber(const QSqlDatabase &db)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // eight digits, the first not 0
        const QString receipt = QString::number(
            QRandomGenerator::system()->bounded(10000000, 100000000));
        if (!ScalarInt(db,
                       QStringLiteral("SELECT (SELECT count(*) FROM bets WHERE receipt = ?) + "
                                      "(SELECT count(*) FROM deposits WHERE receipt = ?)"),
                       {receipt, receipt}))
            return receipt;
    }
    throw Exception(QStringLiteral("No free receipt number"));
}

// ---- results ----

bool MoneyStore::SettleFixture(int fixtureId, Score halfTime, Score fullTime, QString &why)
{
    StoreTransaction t(m_store);
    const QSqlDatabase db = m_store.Database();
    if (!ScalarInt(db, QStringLiteral("SELECT count(*) FROM fixtures WHERE fixture_id = ?"),
                   {fixtureId})) {
        why = QStringLiteral("there is no fixture %1").arg(fixtureId);
        return false;
    }
    // Goals cannot drop after half time, so half time 2-0 with full time 1-1 is refused.
    if (halfTime.home > fullTime.home || halfTime.away > fullTime.away) {
        why = QStringLiteral("the half-time score is higher than the full-time score");
        return false;
    }
    // Settling again with the same scores succeeds without writing. Different scores are refused,
    // so a result, once stored, is never changed here.
    if (const auto before = ReadFixtureResult(db, fixtureId)) {
        const bool same = before->ht.home == halfTime.home && before->ht.away == halfTime.away
            && before->ft.home == fullTime.home && before->ft.away == fullTime.away;
        if (!same) {
            why = QStringLiteral("fixture %1 was already settled %2-%3 (half time %4-%5)")
                      .arg(fixtureId)
                      .arg(before->ft.home)
                      .arg(before->ft.away)
                      .arg(before->ht.home)
                      .arg(before->ht.away);
            return false;
        }
        t.Commit();
        return true;
    }
    // Settling only stores the result. Bets are judged later, when Evaluate reads it.
    Exec(db,
         QStringLiteral("INSERT INTO fixture_results(fixture_id, ht_home, ht_away, ft_home, "
                        "ft_away, settled_at) VALUES(?, ?, ?, ?, ?, ?)"),
         {fixtureId, halfTime.home, halfTime.away, fullTime.home, fullTime.away, NowText()});
    t.Commit();
    return true;
}

bool MoneyStore::SettleEvent(int eventId, int winnerId, QString &why)
{
    StoreTransaction t(m_store);
    const QSqlDatabase db = m_store.Database();
    if (!ScalarInt(db, QStringLiteral("SELECT count(*) FROM special_events WHERE event_id = ?"),
                   {eventId})) {
        why = QStringLiteral("there is no special event %1").arg(eventId);
        return false;
    }
    // The winner must be one of this event's competitors in the special market. An outcome of
    // another event is refused.
    if (!ScalarInt(db,
                   QStringLiteral("SELECT count(*) FROM outcomes WHERE market = ? AND "
                                  "event_id = ? AND outcome_id = ?"),
                   {Market::Special, eventId, winnerId})) {
        why = QStringLiteral("%1 is not a competitor of event %2").arg(winnerId).arg(eventId);
        return false;
    }
    QSqlQuery q = Exec(db, QStringLiteral("SELECT winner_id FROM event_results WHERE event_id = ?"),
                       {eventId});
    // As with fixtures, repeating the same winner succeeds and a different winner is refused.
    if (q.next()) {
        if (q.value(0).toInt() != winnerId) {
            why = QStringLiteral("event %1 was already settled with winner %2")
                      .arg(eventId)
                      .arg(q.value(0).toInt());
            return false;
        }
        t.Commit();
        return true;
    }
    Exec(db,
         QStringLiteral("INSERT INTO event_results(event_id, winner_id, settled_at) VALUES(?, ?, ?)"),
         {eventId, winnerId, NowText()});
    t.Commit();
    return true;
}

bool MoneyStore::FixtureSettled(int fixtureId) const
{
    return ScalarInt(m_store.Database(),
                     QStringLiteral("SELECT count(*) FROM fixture_results WHERE fixture_id = ?"),
                     {fixtureId})
        > 0;
}

bool MoneyStore::EventSettled(int eventId) const
{
    return ScalarInt(m_store.Database(),
                     QStringLiteral("SELECT count(*) FROM event_results WHERE event_id = ?"),
                     {eventId})
        > 0;
}

// ---- winnings ----

MoneyStore::Winnings MoneyStore::FindWinnings(const QString &receipt) const
{
    // Reads the result without writing anything, so repeated lookups of an unpaid bet can change
    // once results are settled.
    return Evaluate(m_store.Database(), receipt);
}

MoneyStore::Winnings MoneyStore::PayWinnings(const QString &receipt, int sessionNumber)
{
    StoreTransaction t(m_store);
    const QSqlDatabase db = m_store.Database();
    // The bet is evaluated again inside the transaction, so the amount written is the one computed
    // with the data this transaction reads.
    Winnings w = Evaluate(db, receipt);
    if (w.state != WinState::Payable)
        return w;
    const QString now = NowText();
    // the bet id is the key of win_payouts: a second payout cannot be written
    Exec(db,
         QStringLiteral("INSERT INTO win_payouts(bet_id, receipt, amount_cents, paid_at, "
                        "session_no) VALUES(?, ?, ?, ?, ?)"),
         {w.betId, receipt.trimmed(), w.amountCents, now, sessionNumber});
    t.Commit();
    w.state = WinState::Paid;
    w.paidAt = LocalTimeText(now);
    w.paidBySession = sessionNumber;
    // paidNow tells a payout made by this call apart from an earlier one, which Evaluate reports
    // as Paid with paidNow left unset.
    w.paidNow = true;
    return w;
}

// ---- accounts ----

std::optional<MoneyStore::Account> MoneyStore::FindAccount(const QString &id) const
{
    // Account ids, e-mail addresses and user names are matched without regard to case. Mobiles are
    // compared as exact text after trimming.
    return AccountWhere(m_store.Database(), QStringLiteral("lower(account_id) = lower(?)"),
                        id.trimmed());
}

std::optional<MoneyStore::Account> MoneyStore::FindAccountByMobile(const QString &mobile) const
{
    return AccountWhere(m_store.Database(), QStringLiteral("mobile = ?"), mobile.trimmed());
}

std::optional<MoneyStore::Account> MoneyStore::FindAccountByEmail(const QString &email) const
{
    return AccountWhere(m_store.Database(), QStringLiteral("lower(email) = lower(?)"),
                        email.trimmed());
}

std::optional<MoneyStore::Account> MoneyStore::FindAccountByUser(const QString &userName) const
{
    return AccountWhere(m_store.Database(), QStringLiteral("lower(user_name) = lower(?)"),
                        userName.trimmed());
}

bool MoneyStore::UserNameTaken(const QString &userName) const
{
    // A name is taken if any client account or any operator in users already has it, ignoring
    // case.
    return ScalarInt(m_store.Database(),
                     QStringLiteral("SELECT (SELECT count(*) FROM accounts WHERE lower(user_name) "
                                    "= lower(?)) + (SELECT count(*) FROM users WHERE lower(name) "
                                    "= lower(?))"),
                     {userName, userName})
        > 0;
}

bool MoneyStore::IsOperatorName(const QString &userName) const
{
    return ScalarInt(m_store.Database(),
                     QStringLiteral("SELECT count(*) FROM users WHERE lower(name) = lower(?)"),
                     {userName})
        > 0;
}

bool MoneyStore::KnownDiallingCode(const QString &digits) const
{
    // The digits are known when they begin with some stored dialling code: "353871234567" matches
    // a code "353".
    return ScalarInt(m_store.Database(),
                     QStringLiteral("SELECT count(*) FROM tel_codes WHERE substr(?, 1, "
                                    "length(telcode)) = telcode"),
                     {digits})
        > 0;
}

MoneyStore::Account MoneyStore::OpenAccount(const QString &userName, const QString &mobile,
                                            const QString &email, int sessionNumber)
{
    StoreTransaction t(m_store);
    const QSqlDatabase db = m_store.Database();
    // New accounts start with a zero balance. Only a confirmed deposit raises it.
    Account a {DrawAccountId(db), userName, mobile, email, 0};
    // An empty mobile or e-mail is stored as NULL, not as empty text.
    Exec(db,
         QStringLiteral("INSERT INTO accounts(account_id, user_name, mobile, email, "
                        "balance_cents, opened_at, session_no) VALUES(?, ?, ?, ?, 0, ?, ?)"),
         {a.id, a.userName, a.mobile.isEmpty() ? QVariant() : QVariant(a.mobile),
          a.email.isEmpty() ? QVariant() : QVariant(a.email), NowText(), sessionNumber});
    t.Commit();
    return a;
}

// ---- deposits ----

MoneyStore::Deposit MoneyStore::StoreDeposit(const QString &accountId, qint64 amountCents,
                                             int sessionNumber)
{
    StoreTransaction t(m_store);
    const QSqlDatabase db = m_store.Database();
    Deposit d;
    // Ids continue from the highest one. When the table is empty the first id is FirstDepositId.
    d.id = int(ScalarInt(db, QStringLiteral("SELECT COALESCE(MAX(deposit_id), ?) + 1 FROM deposits"),
                         {FirstDepositId - 1}));
    d.receipt = DrawReceiptNumber(db);
    d.accountId = accountId;
    d.amountCents = amountCents;
    d.sessionNumber = sessionNumber;
    // The deposit starts unconfirmed and does not touch the balance until ConfirmDeposit.
    Exec(db,
         QStringLiteral("INSERT INTO deposits(deposit_id, receipt, account_id, amount_cents, "
                        "session_no, placed_at, confirmed) VALUES(?, ?, ?, ?, ?, ?, 0)"),
         {d.id, d.receipt, accountId, amountCents, sessionNumber, NowText()});
    t.Commit();
    return d;
}

std::optional<MoneyStore::Deposit> MoneyStore::FindDeposit(int id) const
{
    QSqlQuery q = Exec(m_store.Database(),
                       QStringLiteral("SELECT deposit_id, receipt, account_id, amount_cents, "
                                      "session_no, confirmed, trans_num FROM deposits WHERE "
                                      "deposit_id = ?"),
                       {id});
    if (!q.next())
        return std::nullopt;
    return Deposit {q.value(0).toInt(),      q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toLongLong(), q.value(4).toInt(),    q.value(5).toInt() != 0,
                    q.value(6).toInt()};
}

bool MoneyStore::ConfirmDeposit(int id, const QDateTime &at, int &transNumber)
{
    StoreTransaction t(m_store);
    const QSqlDatabase db = m_store.Database();
    // The next number is drawn before the update, so transNumber is set even when the call returns
    // false. With no numbered deposit yet, the first is 900001.
    transNumber = int(ScalarInt(
        db, QStringLiteral("SELECT COALESCE(MAX(trans_num), 900000) + 1 FROM deposits")));
    QSqlQuery q = Exec(db,
                       QStringLiteral("UPDATE deposits SET confirmed = 1, confirmed_at = ?, "
                                      "trans_num = ? WHERE deposit_id = ? AND confirmed = 0"),
                       {at.toUTC().toString(Qt::ISODateWithMs), transNumber, id});
    // The confirmed = 0 condition makes confirming twice, or confirming an unknown id, change
    // nothing and return false.
    if (q.numRowsAffected() != 1)
        return false;
    // The balance is raised by the deposit's own stored amount, read inside the same transaction
    // as the confirmation.
    Exec(db,
         QStringLiteral("UPDATE accounts SET balance_cents = balance_cents + (SELECT amount_cents "
                        "FROM deposits WHERE deposit_id = ?) WHERE account_id = (SELECT "
                        "account_id FROM deposits WHERE deposit_id = ?)"),
         {id, id});
    t.Commit();
    return true;
}

void MoneyStore::RecordSms(int sessionNumber, const QString &telephone, const QString &receipt,
                           const QString &text)
{
    StoreTransaction t(m_store);
    Exec(m_store.Database(),
         QStringLiteral("INSERT INTO sms_messages(at, session_no, telephone, receipt, text) "
                        "VALUES(?, ?, ?, ?, ?)"),
         {NowText(), sessionNumber, telephone, receipt, text});
    t.Commit();
}

// ---- payout requests ----

bool MoneyStore::CreatePayoutRequest(const QString &account, qint64 amountCents,
                                     qint64 chargeCents, bool noCode, PayoutRequest &request,
                                     QString &why)
{
    StoreTransaction t(m_store);
    const QSqlDatabase db = m_store.Database();
    // The account text is tried as a user name first and then as an account id.
    auto a = FindAccountByUser(account);
    if (!a)
        a = FindAccount(account);
    if (!a) {
        why = QStringLiteral("there is no client account %1").arg(account);
        return false;
    }
    // The charge must be below the amount, so 40.00 with a 40.00 charge is refused, while a zero
    // charge is allowed.
    if (amountCents <= 0 || chargeCents < 0 || chargeCents >= amountCents) {
        why = QStringLiteral("the amount must be above 0 and above the charge");
        return false;
    }
    // what other open requests of the account already ask for
    const qint64 pending = ScalarInt(db,
                                     QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM "
                                                    "payout_requests WHERE account_id = ? AND "
                                                    "status IN (11, 12, 17, 18)"),
                                     {a->id});
    // Open requests count against the balance. With 150.00 held and 60.00 already requested, a new
    // request for 100.00 is refused.
    if (amountCents + pending > a->balanceCents) {
        why = QStringLiteral("the balance of %1 is %2, with %3 already requested")
                  .arg(a->id, MoneyText(a->balanceCents), MoneyText(pending));
        return false;
    }
    QString rcode;
    // Request codes are eight random letters, redrawn until unused. The draw throws once more than
    // 1000 retries have been taken.
    for (int attempt = 0;; ++attempt) {
        rcode = DrawLetters(8);
        if (!ScalarInt(db, QStringLiteral("SELECT count(*) FROM payout_requests WHERE rcode = ?"),
                       {rcode}))
            break;
        if (attempt > 1000)
            throw Exception(QStringLiteral("No free request code"));
    }
    // A no-code request gets the fixed NoCodeReceiptCode and starts in NoCodeNeeded. Others get
    // ReceiptCodeLength random digits and start Open.
    const QString receiptCode = noCode ? QString::fromLatin1(NoCodeReceiptCode)
                                       : DrawDigits(ReceiptCodeLength);
    QSqlQuery q = Exec(db,
                       QStringLiteral("INSERT INTO payout_requests(rcode, receipt_code, account_id, "
                                      "amount_cents, charge_cents, status, wrong_codes, "
                                      "created_at, forced, approved) VALUES(?, ?, ?, ?, ?, ?, 0, "
                                      "?, 0, 0) RETURNING wid"),
                       {rcode, receiptCode, a->id, amountCents, chargeCents,
                        noCode ? int(NoCodeNeeded) : int(Open), NowText()});
    const int wid = q.next() ? q.value(0).toInt() : 0;
    t.Commit();
    // The stored request is read back after the commit, so the caller sees the id, the time and
    // the account's user name as written.
    request = *FindPayoutRequest(wid);
    return true;
}

std::optional<MoneyStore::PayoutRequest>
MoneyStore::FindPayoutRequest(const QString &requestCode) const
{
    // Codes are trimmed and upper-cased first, so "abcdefgh " finds "ABCDEFGH".
    return RequestWhere(m_store.Database(), QStringLiteral("r.rcode = ?"),
                        requestCode.trimmed().toUpper());
}

std::optional<MoneyStore::PayoutRequest> MoneyStore::FindPayoutRequest(int wid) const
{
    return RequestWhere(m_store.Database(), QStringLiteral("r.wid = ?"), wid);
}

QList<MoneyStore::PayoutRequest> MoneyStore::PayoutRequests() const
{
    QList<PayoutRequest> result;
    QSqlQuery q = Exec(m_store.Database(),
                       QStringLiteral("SELECT ") + QLatin1String(RequestColumns)
                           + QStringLiteral(" FROM payout_requests r JOIN accounts a ON "
                                            "a.account_id = r.account_id ORDER BY r.wid"));
    while (q.next())
        result.append(ReadRequest(q));
    return result;
}

MoneyStore::EffectResult MoneyStore::EffectPayout(int wid, const QString &receiptCode, bool forced,
                                                  const QString &reason, int sessionNumber)
{
    StoreTransaction t(m_store);
    const QSqlDatabase db = m_store.Database();
    // The negative result codes tell apart the failures below. 0 with empty text means the payout
    // was made.
    const auto r = FindPayoutRequest(wid);
    if (!r)
        return {-1, QStringLiteral("There is no payout request %1.").arg(wid)};
    // A completed or forced request is reported with its completion time and is not paid twice.
    if (r->status == Completed || r->status == Forced)
        return {-6, QStringLiteral("This payout was already completed on %1; nothing was paid now.")
                        .arg(LocalTimeText(r->completedAt))};
    if (r->status == Locked)
        return {-5, QStringLiteral("This payout request is locked after %1 wrong receipt codes; "
                                   "the client must ask the office.")
                        .arg(r->wrongCodes)};
    // A forced payout needs the fixed forced code, a request still in Open status, and a trimmed
    // reason of at least MinCommentLength characters.
    if (forced) {
        if (receiptCode != QLatin1String(ForcedReceiptCode))
            return {-3, QStringLiteral("A forced payout is not recognised; nothing was paid.")};
        if (r->status != Open)
            return {-7, QStringLiteral("This payout cannot be forced; the client's receipt code "
                                       "is needed.")};
        if (reason.trimmed().size() < MinCommentLength)
            return {-8, QStringLiteral("The reason for a forced payout must be at least %1 "
                                       "characters; nothing was paid.")
                            .arg(MinCommentLength)};
    } else if (receiptCode.trimmed() != r->receiptCode) {
        // A wrong code is counted and committed even though nothing is paid, so the count
        // survives. When it reaches WrongCodesToLock the request is locked.
        const int wrong = r->wrongCodes + 1;
        const int status = wrong >= WrongCodesToLock ? int(Locked) : int(CodeOnly);
        Exec(db,
             QStringLiteral("UPDATE payout_requests SET wrong_codes = ?, status = ? WHERE wid = ?"),
             {wrong, status, wid});
        t.Commit();
        if (status == Locked)
            return {-5, QStringLiteral("Wrong receipt code. The payout request is now locked; "
                                       "the client must ask the office.")};
        // The attempts left are WrongCodesToLock minus the wrong codes counted so far, including
        // this one.
        return {-4, QStringLiteral("Wrong receipt code; %1 attempt(s) left. Nothing was paid.")
                        .arg(WrongCodesToLock - wrong)};
    }
    const qint64 balance
        = ScalarInt(db, QStringLiteral("SELECT balance_cents FROM accounts WHERE account_id = ?"),
                    {r->accountId});
    // The balance is checked again at payout time, because other payouts or requests may have
    // lowered it since the request was made.
    if (balance < r->amountCents)
        return {-9, QStringLiteral("The account's balance (%1) is below the payout (%2); nothing "
                                   "was paid.")
                        .arg(MoneyText(balance), MoneyText(r->amountCents))};
    // the status condition makes a second completion change nothing
    QSqlQuery q = Exec(db,
                       QStringLiteral("UPDATE payout_requests SET status = ?, completed_at = ?, "
                                      "session_no = ?, forced = ?, reason = ? WHERE wid = ? AND "
                                      "status IN (11, 12, 18)"),
                       {forced ? int(Forced) : int(Completed), NowText(), sessionNumber,
                        forced ? 1 : 0, forced ? QVariant(reason) : QVariant(), wid});
    // No row changed means the status had left the accepted set, so nothing is debited and the
    // call reports the payout as already completed.
    if (q.numRowsAffected() != 1)
        return {-6, QStringLiteral("This payout was already completed; nothing was paid now.")};
    // Only the request's amount is taken from the balance here; the charge is not subtracted in
    // this statement.
    Exec(db,
         QStringLiteral(
             "UPDATE accounts SET balance_cents = balance_cents - ? WHERE account_id = ?"),
         {r->amountCents, r->accountId});
    t.Commit();
    return {0, QString()};
}

QStringList MoneyStore::DemoInfo() const
{
    QStringList lines;
    // The names are listed in a fixed order. Names with no stored value are left out.
    for (const char *name :
         {"DEMO_WIN_RECEIPT", "DEMO_WIN_AMOUNT", "DEMO_LOST_RECEIPT", "DEMO_ACCOUNT",
          "DEMO_ACCOUNT_MOBILE", "DEMO_ACCOUNT_BALANCE", "DEMO_RCODE", "DEMO_RECEIPTCODE",
          "DEMO_NOCODE_RCODE"}) {
        const QString value = m_store.Meta(QLatin1String(name));
        if (!value.isEmpty())
            lines << QLatin1String(name) + QLatin1Char('=') + value;
    }
    return lines;
}

// ---- admin ----

bool MoneyAdminCommand(ServerStore &store, const QString &command, const QUrlQuery &query,
                       int &status, QByteArray &body)
{
    // Values are decoded from the query and trimmed before use.
    auto value = [&](const char *name) {
        return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded).trimmed();
    };
    QStringList lines;
    QString why;
    MoneyStore money(store);
    // Each command writes reply lines on success. When no line is written, the reply below is a
    // 400 carrying why.
    if (command == QLatin1String("settle")) {
        bool ok = false;
        // The presence of fixid picks a fixture settlement. Without it, evid and winner are
        // required for a special event.
        if (query.hasQueryItem(QStringLiteral("fixid"))) {
            const int fixtureId = value("fixid").toInt(&ok);
            MoneyStore::Score ht, ft;
            if (!ok || !ParseScore(value("ht"), ht) || !ParseScore(value("ft"), ft))
                why = QStringLiteral("fixid, ht and ft (scores like 2-1) are needed");
            else if (money.SettleFixture(fixtureId, ht, ft, why))
                lines << QStringLiteral("FIXID=%1").arg(fixtureId)
                      << QStringLiteral("HT=%1-%2").arg(ht.home).arg(ht.away)
                      << QStringLiteral("FT=%1-%2").arg(ft.home).arg(ft.away);
        } else {
            const int eventId = value("evid").toInt(&ok);
            bool okWinner = false;
            const int winner = value("winner").toInt(&okWinner);
            if (!ok || !okWinner)
                why = QStringLiteral("fixid with ht and ft, or evid with winner, are needed");
            else if (money.SettleEvent(eventId, winner, why))
                lines << QStringLiteral("EVID=%1").arg(eventId)
                      << QStringLiteral("WINNER=%1").arg(winner);
        }
    } else if (command == QLatin1String("payoutrequest")) {
        qint64 amount = 0, charge = 0;
        MoneyStore::PayoutRequest r;
        // The user may be a user name or an account id, as CreatePayoutRequest accepts either. A
        // charge, if given, must parse like the amount.
        if (value("user").isEmpty() || !ParseMoneyCents(value("amount"), amount)
            || (!value("charge").isEmpty() && !ParseMoneyCents(value("charge"), charge)))
            why = QStringLiteral("user and amount (like 40.00) are needed; charge is optional");
        else if (money.CreatePayoutRequest(value("user"), amount, charge,
                                           value("nocode") == QLatin1String("1"), r, why))
            lines << QStringLiteral("RCODE=") + r.requestCode
                  << QStringLiteral("RECEIPTCODE=") + r.receiptCode
                  << QStringLiteral("WID=%1").arg(r.wid)
                  << QStringLiteral("REQSTATUS=%1").arg(r.status)
                  << QStringLiteral("ACCOUNT=") + r.accountId;
    } else if (command == QLatin1String("forced")) {
        // forced payouts waiting for an administrator
        int n = 0;
        // Items are numbered from 1 in wid order. Newlines in a reason become blanks, so each item
        // stays on its own reply lines.
        for (const auto &r : money.PayoutRequests()) {
            if (r.status != MoneyStore::Forced)
                continue;
            ++n;
            lines << QStringLiteral("WID_%1=%2").arg(n).arg(r.wid)
                  << QStringLiteral("ACCOUNT_%1=%2").arg(n).arg(r.accountId)
                  << QStringLiteral("AMOUNT_%1=%2").arg(n).arg(MoneyText(r.amountCents))
                  << QStringLiteral("REASON_%1=%2").arg(n).arg(QString(r.reason).replace(
                         QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" ")))
                  << QStringLiteral("PAIDAT_%1=%2").arg(n).arg(LocalTimeText(r.completedAt))
                  << QStringLiteral("TERMINAL_%1=%2").arg(n).arg(r.sessionNumber);
        }
        // ITEM_COUNT comes first and is always written, so this command always answers 200, even
        // with no forced payouts.
        lines.prepend(QStringLiteral("ITEM_COUNT=%1").arg(n));
    } else if (command == QLatin1String("demo")) {
        lines = money.DemoInfo();
        if (lines.isEmpty())
            lines << QStringLiteral("DEMO=none");
    } else {
        // For other commands the function returns false and leaves status and body unchanged.
        return false;
    }
    if (lines.isEmpty()) {
        status = 400;
        body = "ERRMSG=" + why.toUtf8() + "\r\n";
    } else {
        status = 200;
        body = lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    }
    return true;
}

// ---- demo ----

void MoneyStore::SeedDemo()
{
    // The demo data is written only once: a stored DEMO_WIN_RECEIPT means it is already there.
    if (!m_store.Meta(QStringLiteral("DEMO_WIN_RECEIPT")).isEmpty())
        return;
    StoreTransaction t(m_store);
    const QSqlDatabase db = m_store.Database();
    const int demoUser = int(ScalarInt(db, QStringLiteral("SELECT user_id FROM users WHERE name = 'demo'")));
    const int league = int(ScalarInt(
        db, QStringLiteral("SELECT league_id FROM leagues WHERE name = 'English Premier'")));
    // Returning here skips Commit, so nothing of the demo is kept.
    if (!demoUser || !league)
        return; // no demo user or catalogue: not a demo database
    // Inserts the meta row or overwrites the value already stored under that name.
    auto meta = [&](const char *name, const QString &value) {
        Exec(db,
             QStringLiteral("INSERT INTO meta(name, value) VALUES(?, ?) ON CONFLICT(name) DO "
                            "UPDATE SET value = excluded.value"),
             {QLatin1String(name), value});
    };
    const QString now = NowText();
    // the demo counter's earlier shift, which sold the two receipts
    QSqlQuery s = Exec(db,
                       QStringLiteral("INSERT INTO sessions(user_id, client_key, server_key, "
                                      "is_open, opened_at, closed_at) VALUES(?, '0', '0', 0, ?, "
                                      "?) RETURNING session_no"),
                       {demoUser, now, now});
    // This closed session is recorded as the seller of both demo bets and the opener of the demo
    // account.
    const int session = s.next() ? s.value(0).toInt() : 0;

    // two fixtures of yesterday with their results
    const qint64 yesterday = (QDateTime::currentSecsSinceEpoch() / 900) * 900 - 86400;
    // Each fixture holds the fractions for home, draw and away, its scores, and the ids given to
    // it. The results are a home win 2-1 and a draw 1-1.
    struct Played
    {
        const char *home, *away;
        int num[3], den[3];
        MoneyStore::Score ht, ft;
        int fixtureId = 0;
        int outcome[3] = {0, 0, 0};
    } played[] = {
        {"Arsenal", "Everton", {2, 12, 7}, {1, 5, 2}, {1, 0}, {2, 1}},
        {"Chelsea", "Fulham", {6, 9, 5}, {5, 4, 2}, {0, 0}, {1, 1}},
    };
    for (Played &p : played) {
        // The first fixture id is 10001 when the table has none. Later ids follow the highest
        // present.
        p.fixtureId = int(ScalarInt(
            db, QStringLiteral("SELECT COALESCE(MAX(fixture_id), 10000) + 1 FROM fixtures")));
        Exec(db,
             QStringLiteral("INSERT INTO fixtures(fixture_id, league_id, home, away, kickoff, "
                            "comp_count, min_acc, cs_event_id, hf_event_id) "
                            "VALUES(?, ?, ?, ?, ?, 3, 1, 0, 0)"),
             {p.fixtureId, league, QLatin1String(p.home), QLatin1String(p.away), yesterday});
        for (int j = 0; j < 3; ++j) {
            // AnyOtherScoreId is left out of the maximum so that new outcome ids keep following
            // the ordinary ones and do not jump above it.
            p.outcome[j] = int(ScalarInt(db,
                                         QStringLiteral("SELECT COALESCE(MAX(outcome_id), 100000) "
                                                        "+ 1 FROM outcomes WHERE outcome_id <> ?"),
                                         {AnyOtherScoreId}));
            const QString name = j == 0 ? QLatin1String(p.home)
                : j == 1                ? QStringLiteral("Draw")
                                        : QLatin1String(p.away);
            Exec(db,
                 QStringLiteral("INSERT INTO outcomes(market, event_id, ord, outcome_id, "
                                "fixture_id, name, num, den) VALUES(1, ?, ?, ?, ?, ?, ?, ?)"),
                 {p.fixtureId, j + 1, p.outcome[j], p.fixtureId, name, p.num[j], p.den[j]});
        }
        Exec(db,
             QStringLiteral("INSERT INTO fixture_results(fixture_id, ht_home, ht_away, ft_home, "
                            "ft_away, settled_at) VALUES(?, ?, ?, ?, ?, ?)"),
             {p.fixtureId, p.ht.home, p.ht.away, p.ft.home, p.ft.away, now});
    }

    // a double that won: Arsenal (2/1, 3.00) and the draw of Chelsea v Fulham (9/4, 3.25),
    // 5.00 on one line: 5.00 x 3.00 x 3.25 = 48.75; and a single on Chelsea (6/5, 2.20) at
    // 2.50 that lost
    struct DemoBet
    {
        QList<int> legs; // index into played, outcome index
        QList<int> picks;
        qint64 cents;
        const char *metaName;
    };
    // Picks are indexes into home, draw and away: the double takes Arsenal and the Chelsea v
    // Fulham draw, and the single takes Chelsea, which the 1-1 result beats.
    const DemoBet bets[] = {{{0, 1}, {0, 1}, 500, "DEMO_WIN_RECEIPT"},
                            {{1}, {0}, 250, "DEMO_LOST_RECEIPT"}};
    // Transaction numbers are pre-incremented from the highest one, starting at 700001 on an empty
    // table.
    qint64 trans = ScalarInt(db, QStringLiteral("SELECT COALESCE(MAX(trans_num), 700000) FROM bets"));
    for (const DemoBet &b : bets) {
        const QString receipt = MoneyStore::DrawReceiptNumber(db);
        const int size = int(b.legs.size());
        // Both bets are stored confirmed with no tax. The stake text has the form "2;5.00".
        QSqlQuery q = Exec(db,
                           QStringLiteral("INSERT INTO bets(receipt, session_no, placed_at, "
                                          "total_cents, stake_text, confirmed, confirmed_at, "
                                          "trans_num, tax_cents, tax_rate) VALUES(?, ?, ?, ?, ?, "
                                          "1, ?, ?, 0, 0) RETURNING bet_id"),
                           {receipt, session, now, b.cents,
                            QStringLiteral("%1;%2").arg(size).arg(MoneyText(b.cents)), now,
                            ++trans});
        const int betId = q.next() ? q.value(0).toInt() : 0;
        Exec(db,
             QStringLiteral("INSERT INTO bet_stakes(bet_id, size, amount_cents, lines) VALUES(?, "
                            "?, ?, 1)"),
             {betId, size, b.cents});
        for (int i = 0; i < size; ++i) {
            const Played &p = played[b.legs[i]];
            const int j = b.picks[i];
            // Legs keep the decimal odds text, which Evaluate later parses to hundredths, so 9/4
            // is stored as "3.25".
            const OddsTexts odds = MakeOdds(p.num[j], p.den[j]);
            Exec(db,
                 QStringLiteral("INSERT INTO bet_legs(bet_id, leg_no, bet_type, event_id, "
                                "outcome_id, outcome_name, event_name, odds) VALUES(?, ?, 1, ?, "
                                "?, ?, ?, ?)"),
                 {betId, i + 1, p.fixtureId, p.outcome[j],
                  j == 0 ? QLatin1String(p.home) : j == 1 ? QStringLiteral("Draw") : QLatin1String(p.away),
                  QLatin1String(p.home) + QStringLiteral(" v ") + QLatin1String(p.away), odds.decimal});
        }
        meta(b.metaName, receipt);
        // The winning amount is worked out by Evaluate itself, from the rows just written, so the
        // stored figure matches what PayWinnings would pay.
        if (size == 2)
            meta("DEMO_WIN_AMOUNT", MoneyText(Evaluate(db, receipt).amountCents));
    }

    // a client account with 150.00 and two payout requests waiting at the counter
    const QString account = DrawAccountId(db);
    // The balance of 15000 cents (150.00) covers both waiting requests, 40.00 and 20.00.
    Exec(db,
         QStringLiteral("INSERT INTO accounts(account_id, user_name, mobile, email, balance_cents, "
                        "opened_at, session_no) VALUES(?, 'demo.client', '353871234567', "
                        "'demo.client@example.com', 15000, ?, ?)"),
         {account, now, session});
    const struct
    {
        qint64 amount, charge;
        bool noCode;
        const char *codeName, *receiptName;
    } requests[] = {{4000, 100, false, "DEMO_RCODE", "DEMO_RECEIPTCODE"},
                    {2000, 0, true, "DEMO_NOCODE_RCODE", nullptr}};
    // Requests are written directly in Open or NoCodeNeeded status. Only the coded one has its
    // receipt code kept in meta.
    for (const auto &r : requests) {
        const QString rcode = DrawLetters(8);
        const QString code = r.noCode ? QString::fromLatin1(MoneyStore::NoCodeReceiptCode)
                                      : DrawDigits(MoneyStore::ReceiptCodeLength);
        Exec(db,
             QStringLiteral("INSERT INTO payout_requests(rcode, receipt_code, account_id, "
                            "amount_cents, charge_cents, status, wrong_codes, created_at, forced, "
                            "approved) VALUES(?, ?, ?, ?, ?, ?, 0, ?, 0, 0)"),
             {rcode, code, account, r.amount, r.charge,
              r.noCode ? int(MoneyStore::NoCodeNeeded) : int(MoneyStore::Open), now});
        meta(r.codeName, rcode);
        if (r.receiptName)
            meta(r.receiptName, code);
    }
    meta("DEMO_ACCOUNT", account);
    meta("DEMO_ACCOUNT_MOBILE", QStringLiteral("353871234567"));
    meta("DEMO_ACCOUNT_BALANCE", MoneyText(15000));
    // All demo rows and meta values become visible together at this commit.
    t.Commit();
}
