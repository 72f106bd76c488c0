/*
 * Checks and stores a coupon bet that a terminal sends as a deciphered list of "NAME=value" lines.
 * ProcPlaceBet first hands generated bets and deposit lists to their own procedures. It then runs
 * Check, which parses the lines and tests each selection against the catalogue: a known bet type,
 * an outcome on offer, an event neither started nor settled, one event per selection and no event
 * twice. Check also counts the lines each stake size covers, compares the stated total and applies
 * the user's stake limits. Any failure throws Refused, which becomes ERROR and ERRMSG in a STATUS
 * Ok reply. Only a bet that passes every check reaches BettingStore.StoreBet.
 */
#include "BetWizard.h"
#include "BettingReplies.h"
#include "MoneyStore.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace {

// Both BET_TYPE and CT must carry exactly this number as text, so a value such as "035000" is
// refused.
constexpr int CouponBetCode = 35000;
// Upper bound for MC, the number of selections on one coupon.
constexpr int MaxLegs = 10;

// These codes become the reply's ERROR value; a placed bet answers ERROR 0.
enum Refusal { InvalidSelection = 1, StakeOutsideLimits = 2, Malformed = 3 };

// Thrown by Check and caught only in ProcPlaceBet, which turns it into the reply fields.
struct Refused
{
    int code;
    QString message;
};

// "12.50" -> 1250; false for anything but digits with at most two decimals.
bool ParseCents(const QString &text, qint64 &cents)
{
    // One to nine whole digits keep the cents well inside qint64. "12.5" pads to "50" and gives
    // 1250, "12.05" gives 1205, and "-1", ".5" and "1,50" do not match.
    static const QRegularExpression money(QStringLiteral("^(\\d{1,9})(?:\\.(\\d{1,2}))?$"));
    const auto m = money.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    cents = m.captured(1).toLongLong() * 100;
    if (!m.captured(2).isEmpty())
        cents += m.captured(2).leftJustified(2, QLatin1Char('0')).toLongLong();
    return true;
}

bool ParseCount(const QString &text, int &value)
{
    // Digits only, with no sign and at most nine of them, so the value always fits an int and is
    // never negative.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    if (!digits.match(text.trimmed()).hasMatch())
        return false;
    value = text.trimmed().toInt();
    return true;
}

QString Money(qint64 cents)
{
    // Formats cents back to text, for example 1250 gives "12.50"; it is used only in refusal
    // messages.
    return QString::asprintf("%lld.%02lld", static_cast<long long>(cents / 100),
                             static_cast<long long>(cents % 100));
}

// The stake limits of a leg's bet type: text numbers of the maximum and the minimum.
bool LimitTexts(int betType, int &maxText, int &minText)
{
    // Maps a bet type to the two numbers that Check later passes to LimitText. Types 1, 4, 7 and 9
    // share one pair. Any other type returns false, which Check refuses as an unknown bet type.
    switch (betType) {
    case 1:
    case 4:
    case 7:
    case 9:
        maxText = 192;
        minText = 193;
        return true;
    case 2:
        maxText = 199;
        minText = 198;
        return true;
    case 3:
        maxText = 200;
        minText = 203;
        return true;
    case 5:
        maxText = 201;
        minText = 202;
        return true;
    default:
        return false;
    }
}

int MarketOf(int betType)
{
    // Chooses the market that FindOutcomes searches; every type other than 2, 3 and 5 searches the
    // match market.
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

// The result of Check. legs holds one entry per outcome id, so a selection with several ids adds
// several Legs with the same legNumber. betTypes collects the types for the limit check, and
// stakeText keeps the raw MM value that StoreBet receives.
struct Placement
{
    QList<BettingStore::Leg> legs;
    QList<BettingStore::StakeLine> stakes;
    QSet<int> betTypes;
    qint64 totalCents = 0;
    QString stakeText;
};

// Reads and checks the parameter list against the catalogue; throws Refused.
Placement Check(BettingStore &store, const ProcContext &ctx, const QString &text)
{
    // Names are trimmed and upper-cased, so "mc" and " MC" are the same name. Values stay
    // untrimmed until need reads them.
    QHash<QString, QString> values;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Removing the trailing carriage return lets bodies with CRLF line ends parse the same
        // way.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // eq is -1 when the line has no '=' and 0 when the name is empty; both are malformed.
        if (eq <= 0)
            throw Refused {Malformed, QStringLiteral("The bet has a line without a name: ") + line};
        const QString name = line.left(eq).trimmed().toUpper();
        // A repeated name is refused rather than letting the later value win.
        if (values.contains(name))
            throw Refused {Malformed, QStringLiteral("The bet names %1 twice").arg(name)};
        values.insert(name, line.mid(eq + 1));
    }
    // A missing name and a blank value are refused alike; what need returns is always trimmed.
    auto need = [&](const QString &name) {
        const auto it = values.constFind(name);
        if (it == values.constEnd() || it->trimmed().isEmpty())
            throw Refused {Malformed, QStringLiteral("The bet has no %1").arg(name)};
        return it->trimmed();
    };
    for (const char *name : {"BET_TYPE", "CT"})
        if (need(QLatin1String(name)) != QString::number(CouponBetCode))
            throw Refused {Malformed, QStringLiteral("%1 is not a coupon bet").arg(name)};
    int legCount = 0;
    // MC must be a plain number from 1 to MaxLegs; it sets how many BET_TYPE_i, M_i and OBJID_i
    // groups are read.
    if (!ParseCount(need(QStringLiteral("MC")), legCount) || legCount < 1 || legCount > MaxLegs)
        throw Refused {Malformed, QStringLiteral("A bet has 1 to %1 selections").arg(MaxLegs)};

    Placement p;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The keys take the form "S<id>" for special events and "F<id>" for fixtures, so a special and
    // a fixture with the same id are never counted as one event.
    QSet<QString> events;
    // The number of outcome ids in each selection, in order; the line counting below uses it.
    QList<qint64> selectionCounts;
    for (int i = 1; i <= legCount; ++i) {
        int betType = 0;
        if (!ParseCount(need(QStringLiteral("BET_TYPE_%1").arg(i)), betType))
            throw Refused {Malformed, QStringLiteral("Selection %1 has no bet type").arg(i)};
        int maxText = 0, minText = 0;
        // Here LimitTexts only checks that the bet type is known; the limits themselves are read
        // after all selections pass.
        if (!LimitTexts(betType, maxText, minText))
            throw Refused {InvalidSelection,
                           QStringLiteral("Selection %1 has an unknown bet type "
                                          "%2")
                               .arg(i)
                               .arg(betType)};
        p.betTypes.insert(betType);
        // "legnumber;odds;items": the leg must be the one it stands in
        const QString legText = values.contains(QStringLiteral("M%1").arg(i))
            ? need(QStringLiteral("M%1").arg(i))
            : need(QStringLiteral("M_%1").arg(i));
        int legNumber = 0;
        // The first ';' field, with any '!' removed, must equal the selection's own number. For
        // example "2!;1.85" passes for selection 2 and fails for selection 3.
        if (!ParseCount(legText.section(QLatin1Char(';'), 0, 0).remove(QLatin1Char('!')), legNumber)
            || legNumber != i)
            throw Refused {Malformed,
                           QStringLiteral("Selection %1 is numbered %2").arg(i).arg(legText)};

        // A selection may list several outcome ids separated by ';'. Each must be a positive
        // number, and a repeat such as "12;12" is refused through seen.
        const QStringList ids = need(QStringLiteral("OBJID_%1").arg(i)).split(QLatin1Char(';'));
        QSet<int> seen;
        int eventId = 0;
        QString eventKey;
        for (const QString &idText : ids) {
            int id = 0;
            if (!ParseCount(idText, id) || id <= 0 || seen.contains(id))
                throw Refused {Malformed,
                               QStringLiteral("Selection %1 has the ids \"%2\"")
                                   .arg(i)
                                   .arg(values.value(QStringLiteral("OBJID_%1").arg(i)))};
            seen.insert(id);
            // The search is limited to the selection's market. No match means the outcome is not
            // on offer, and more than one means the id alone cannot pick the outcome.
            const auto found = store.FindOutcomes(id, {MarketOf(betType)});
            if (found.isEmpty())
                throw Refused {InvalidSelection,
                               QStringLiteral("Selection %1 (%2) is not on offer").arg(i).arg(id)};
            if (found.size() > 1)
                throw Refused {InvalidSelection,
                               QStringLiteral("Selection %1 (%2) does not name its match; it "
                                              "cannot be taken")
                                   .arg(i)
                                   .arg(id)};
            const BettingStore::Outcome &o = found.first();
            BettingStore::Leg leg;
            leg.legNumber = i;
            leg.betType = betType;
            leg.outcomeId = id;
            leg.outcomeName = o.name;
            leg.oddsText = MakeOdds(o.numerator, o.denominator).decimal;
            // Special outcomes are checked against their special event, all others against their
            // fixture; both refuse an event whose kick-off is not after now, or that is already
            // settled.
            if (o.market == Market::Special) {
                const auto event = store.FindSpecialEvent(o.eventId);
                if (!event)
                    throw Refused {InvalidSelection,
                                   QStringLiteral("Selection %1 is not on offer").arg(i)};
                if (event->kickOff <= now)
                    throw Refused {InvalidSelection,
                                   QStringLiteral("%1 is closed for betting").arg(event->name)};
                if (MoneyStore(ctx.store).EventSettled(event->id))
                    throw Refused {InvalidSelection,
                                   QStringLiteral("%1 is already settled").arg(event->name)};
                leg.eventId = event->id;
                leg.eventName = event->name;
                eventKey = QStringLiteral("S%1").arg(event->id);
            } else {
                const auto fixture = store.FindFixture(o.fixtureId);
                if (!fixture)
                    throw Refused {InvalidSelection,
                                   QStringLiteral("Selection %1 is not on offer").arg(i)};
                if (fixture->kickOff <= now)
                    throw Refused {InvalidSelection,
                                   QStringLiteral("%1 has already started").arg(fixture->Name())};
                if (MoneyStore(ctx.store).FixtureSettled(fixture->id))
                    throw Refused {InvalidSelection,
                                   QStringLiteral("%1 is already settled").arg(fixture->Name())};
                // The minimum counts selections on the whole coupon. A fixture that needs 3 is
                // refused on a bet with MC = 2.
                if (fixture->minAccumulator > legCount)
                    throw Refused {InvalidSelection,
                                   QStringLiteral("%1 must be combined with at least %2 "
                                                  "selections in all")
                                       .arg(fixture->Name())
                                       .arg(fixture->minAccumulator)};
                leg.eventId = fixture->id;
                leg.eventName = fixture->Name();
                eventKey = QStringLiteral("F%1").arg(fixture->id);
            }
            // Every id in one selection must share the first id's event, so eventKey ends up
            // naming that single event.
            if (eventId && o.eventId != eventId)
                throw Refused {InvalidSelection,
                               QStringLiteral("Selection %1 mixes several events").arg(i)};
            eventId = o.eventId;
            p.legs.append(leg);
        }
        // Two selections on the same event are refused, which keeps each event to one selection
        // per coupon.
        if (events.contains(eventKey))
            throw Refused {InvalidSelection,
                           QStringLiteral("%1 is on the bet twice").arg(p.legs.last().eventName)};
        events.insert(eventKey);
        selectionCounts.append(seen.size());
    }

    // lines of each size: every choice of that many legs, times their selections
    QList<qint64> lines(legCount + 1, 0);
    // lines[k] is the number of k-selection lines: every choice of k selections times their id
    // counts. Counting k downwards uses each selection once. For counts {2,1,3} the table goes
    // [1,2,0,0], then [1,3,2,0], then [1,6,11,6], giving 6 singles, 11 doubles and 6 trebles.
    lines[0] = 1;
    for (qint64 c : selectionCounts)
        for (int k = legCount; k >= 1; --k)
            lines[k] += lines[k - 1] * c;

    // MM holds space-separated "size;amount" entries, for example "1;0.50 3;2.00", where the
    // amount is the stake per line.
    p.stakeText = need(QStringLiteral("MM"));
    QSet<int> sizes;
    for (const QString &entry : p.stakeText.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        int size = 0;
        qint64 cents = 0;
        const QStringList parts = entry.split(QLatin1Char(';'));
        const bool readable
            = parts.size() == 2 && ParseCount(parts[0], size) && ParseCents(parts[1], cents);
        // a terminal sends "0;0.00" for a stake of nothing
        if (readable && cents <= 0)
            throw Refused {StakeOutsideLimits, QStringLiteral("The stake must be at least 0.01")};
        // Each size must lie between 1 and MC and appear only once.
        if (!readable || size < 1 || size > legCount || sizes.contains(size))
            throw Refused {Malformed, QStringLiteral("The stake \"%1\" cannot be read").arg(entry)};
        sizes.insert(size);
        // Each stake keeps its size, its cents per line and its line count. With the counts above,
        // "1;0.50 3;2.00" totals 50×6 + 200×6 = 1500 cents, so MS must read "15.00".
        p.stakes.append({size, cents, lines[size]});
        p.totalCents += cents * lines[size];
    }
    if (p.stakes.isEmpty())
        throw Refused {StakeOutsideLimits, QStringLiteral("The bet has no stake")};
    qint64 statedCents = 0;
    if (!ParseCents(need(QStringLiteral("MS")), statedCents))
        throw Refused {Malformed, QStringLiteral("The total stake cannot be read")};
    // The stated total must match the computed one to the cent; there is no rounding tolerance.
    if (statedCents != p.totalCents)
        throw Refused {Malformed,
                       QStringLiteral("The total stake %1 does not match the stakes "
                                      "of the lines (%2)")
                           .arg(Money(statedCents), Money(p.totalCents))};

    // the coupon's limits: the lowest maximum and the highest minimum of its bet types
    const int userId = ctx.session ? ctx.session->userId : 0;
    // Limits come from the session's user, or user 0 when there is no session. A limit the store
    // does not return leaves that side unbounded. Values are rounded to cents, so 2.5 becomes 250.
    std::optional<qint64> maxCents, minCents;
    for (int betType : p.betTypes) {
        int maxText = 0, minText = 0;
        LimitTexts(betType, maxText, minText);
        if (const auto v = store.LimitText(userId, maxText)) {
            const qint64 c = std::llround(*v * 100.0);
            maxCents = maxCents ? std::min(*maxCents, c) : c;
        }
        if (const auto v = store.LimitText(userId, minText)) {
            const qint64 c = std::llround(*v * 100.0);
            minCents = minCents ? std::max(*minCents, c) : c;
        }
    }
    // Both limits apply to the coupon's total stake, not to each line.
    if (minCents && p.totalCents < *minCents)
        throw Refused {StakeOutsideLimits,
                       QStringLiteral("The stake %1 is below the minimum of %2")
                           .arg(Money(p.totalCents), Money(*minCents))};
    if (maxCents && p.totalCents > *maxCents)
        throw Refused {StakeOutsideLimits,
                       QStringLiteral("The stake %1 is above the maximum of %2")
                           .arg(Money(p.totalCents), Money(*maxCents))};
    return p;
}

} // namespace

// A coupon bet: the enciphered parameter list is checked against the catalogue and stored,
// unconfirmed, with a receipt number. A refusal stores nothing and says why.
ProcReply ProcPlaceBet(ProcContext &ctx)
{
    // The refuse lambda adds ERROR and ERRMSG to this one reply and returns a copy. STATUS stays
    // Ok, so the terminal reads a refusal from ERROR.
    ProcReply reply = ProcReply::Status(ServerStatus::Ok);
    auto refuse = [&](int code, const QString &message) {
        reply.Add(QStringLiteral("ERROR"), code);
        reply.Add(QStringLiteral("ERRMSG"), QStringLiteral("Bet not placed: ") + message);
        return reply;
    };
    const ProcRequest &r = ctx.request;
    // Text that was not enciphered, or failed to decipher, is refused before any parsing.
    if (!r.enciphered || !r.decipherError.isEmpty())
        return refuse(Malformed, QStringLiteral("the bet could not be deciphered"));
    // Generated bets and deposit lists arrive under the same procedure and are recognised from
    // their plain text before the coupon parser runs.
    if (BetWizard::IsGeneratedBetRequest(r.plain))
        return ProcPlaceGeneratedBet(ctx);
    if (IsDepositList(r.plain))
        return ProcDeposit(ctx);

    BettingStore store(ctx.store);
    Placement p;
    try {
        // Check throws on the first problem it finds, so a refused bet leaves nothing stored.
        p = Check(store, ctx, QString::fromUtf8(r.plain));
    } catch (const Refused &refused) {
        return refuse(refused.code, refused.message);
    }
    int betId = 0;
    QString receipt;
    // StoreBet fills in betId and receipt through its last two arguments; both go back to the
    // terminal.
    store.StoreBet(ctx.session->number, p.totalCents, p.stakeText, p.stakes, p.legs, betId,
                   receipt);
    // ERROR 0 with an empty ERRMSG is how the terminal tells that the bet was stored.
    reply.Add(QStringLiteral("ERROR"), 0);
    reply.Add(QStringLiteral("ERRMSG"), QString());
    reply.Add(QStringLiteral("RECEIPT"), receipt);
    reply.Add(QStringLiteral("BETID"), betId);
    return reply;
}
