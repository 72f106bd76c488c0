/*
 * Saves the events and selections of a placed coupon to the journal as compact JSON, reads them
 * back, and refills the betting screen's coupon from the last kept snapshot. KeepPlacedCoupon
 * writes the snapshot through CouponSnapshot after a bet is confirmed. btnReuseCouponClick reads
 * the newest "coupon" entry with CouponFromSnapshot, clears the current coupon, and looks up each
 * kept selection in fresh server replies. Selections still offered get today's odds and go back
 * through AddEntry; the rest are named in a closing message. Server replies are cached per league,
 * special event or market for the length of one click and freed on both the normal and the
 * exception path.
 */
#include "CouponReuse.h"

#include "betting/Odds.h"
#include "betting/SelectFixtures.h"
#include "config/BaseStringList.h"
#include "config/Globals.h"
#include "config/ProcedureKeys.h"
#include "config/TextList.h"
#include "controls/ScrollPanels.h"
#include "journal/Journal.h"
#include "markets/CSHFDisplay.h"
#include "platform/Messages.h"
#include "serverlink/GetWebData.h"

#include "browser/WebBrowser.h"

#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPlainTextEdit>

Q_DECLARE_LOGGING_CATEGORY(lcLink)

QString CouponSnapshot(const TCouponRecord &coupon)
{
    // One JSON object per held event, each with a "selections" array. Only the odds text is
    // stored, not the rest of TOdds, and Reserved1/Reserved2 are not stored at all.
    QJsonArray events;
    for (uint32_t e = 0; e < coupon.EntryCount; ++e) {
        const TFixtureSelections &event = coupon.Entries[e];
        QJsonArray selections;
        for (uint32_t i = 0; i < event.SelectionCount; ++i) {
            const TItemSelection &s = event.Selections[i];
            selections.append(QJsonObject {{"competitor", qint64(s.CompetitorId)},
                                           {"row", int(s.RowNumber)},
                                           {"outcome", qint64(s.Outcome)},
                                           {"label", s.Label},
                                           {"label2", s.Label2},
                                           {"odds", s.Odds.Text},
                                           {"extra", s.ExtraValue}});
        }
        // The keys written here must match those read back in CouponFromSnapshot; renaming one on
        // either side makes restored events come back with zero or empty values.
        events.append(QJsonObject {{"betType", qint64(event.BetType)},
                                   {"minAcc", qint64(event.MinAccumulator)},
                                   {"event", qint64(event.EventId)},
                                   {"description", event.Description},
                                   {"league", event.LeagueName},
                                   {"single", event.SingleAllowed},
                                   {"selections", selections}});
    }
    return QString::fromUtf8(QJsonDocument(events).toJson(QJsonDocument::Compact));
}

QList<TFixtureSelections> CouponFromSnapshot(const QString &snapshot)
{
    QList<TFixtureSelections> out;
    // Text that is not valid JSON yields a null document whose array() is empty, so the result is
    // an empty list rather than an error.
    const QJsonDocument doc = QJsonDocument::fromJson(snapshot.toUtf8());
    for (const QJsonValue &ev : doc.array()) {
        const QJsonObject o = ev.toObject();
        TFixtureSelections e;
        // Missing keys read as 0, empty text or false, so an event without "betType" gets bet type
        // 0 and is dropped below.
        e.SetHead(uint32_t(o.value("betType").toInteger()), uint32_t(o.value("minAcc").toInteger()),
                  uint32_t(o.value("event").toInteger()), o.value("description").toString(),
                  o.value("league").toString(), o.value("single").toBool());
        for (const QJsonValue &sv : o.value("selections").toArray()) {
            const QJsonObject so = sv.toObject();
            TItemSelection s;
            s.CompetitorId = uint32_t(so.value("competitor").toInteger());
            s.RowNumber = uint16_t(so.value("row").toInt());
            s.Outcome = uint32_t(so.value("outcome").toInteger());
            s.Label = so.value("label").toString();
            s.Label2 = so.value("label2").toString();
            s.Odds.Text = so.value("odds").toString();
            s.ExtraValue = so.value("extra").toDouble();
            // AddSelection refuses anything beyond TFixtureSelections::MaxSelections, so extra
            // selections in a snapshot are silently dropped.
            e.AddSelection(s);
        }
        // Empty slots and events left with no selections are not returned, so a caller that checks
        // isEmpty() sees a snapshot with nothing usable as empty.
        if (e.BetType != 0 && e.SelectionCount > 0)
            out.append(e);
    }
    return out;
}

void KeepPlacedCoupon(const TCouponRecord &coupon, int betId, int receiptNumber)
{
    // Nothing is written without a journal or for a coupon with no events, so the "Reuse last
    // coupon" button keeps finding the previous non-empty coupon.
    if (!TermJournal || coupon.EntryCount == 0)
        return;
    TJournalEntry e;
    e.Row = QStringLiteral("coupon");
    e.Kind = QStringLiteral("bet");
    e.BetId = QString::number(betId);
    e.Receipt = QString::number(receiptNumber);
    e.Detail = CouponSnapshot(coupon);
    // A failure to write the journal is only logged and is not passed on to the caller.
    try {
        TermJournal->Append(e);
    } catch (const std::exception &ex) {
        qCWarning(lcLink) << "coupon not kept:" << ex.what();
    }
}

// ---- "Reuse last coupon" on the betting screen ----

namespace {

QString Url(const char *key)
{
    // Gives an empty URL when no URL configuration is loaded.
    return UrlConfig ? UrlConfig->GetURL(QString::fromLatin1(key)) : QString();
}

QString SelectionName(const TFixtureSelections &e, const TItemSelection &s)
{
    // The text listed in the closing message for a selection that is no longer offered, such as
    // "Home v Away: 2-1".
    return e.Description + QStringLiteral(": ") + s.Label2;
}

} // namespace

void TF_SelectFixtures::btnReuseCouponClick()
{
    RestartIdleTimer();
    // Without a journal a default entry is used; its empty Detail reads back as no events, which
    // leads to the message below.
    const TJournalEntry last = TermJournal ? TermJournal->Last(QStringLiteral("coupon")) : TJournalEntry();
    const QList<TFixtureSelections> kept = CouponFromSnapshot(last.Detail);
    if (kept.isEmpty()) {
        Messages::ShowMessage(QStringLiteral("There is no placed coupon to reuse."));
        return;
    }
    // The current coupon is cleared before refilling, so a reused coupon replaces whatever was on
    // the screen.
    btnClearClick();

    // what the server offers now, fetched once per league or special event
    QHash<QString, TBaseStringList *> replies;
    // Caches one reply per cacheKey, and also caches failures as nullptr so a failed request is
    // not repeated within this click. When key is null the explicit url is used instead of a
    // configured one. A reply is built only when the request ends with StatusCode 0.
    auto fetchOnce = [&](const QString &cacheKey, const char *key, const QString &data,
                         const QString &url = QString()) -> TBaseStringList * {
        if (replies.contains(cacheKey))
            return replies.value(cacheKey);
        TBaseStringList *reply = nullptr;
        F_GetWebData->SetQueryRequest(key ? Url(key) : url, data, false);
        // m_busyDepth is raised only for the duration of the modal request.
        ++m_busyDepth;
        F_GetWebData->ShowModal();
        --m_busyDepth;
        if (F_GetWebData->StatusCode == 0) {
            reply = new TBaseStringList;
            reply->AddStrings(*F_GetWebData->ReplyList);
        }
        replies.insert(cacheKey, reply);
        return reply;
    };
    // Finds the league grid row whose first cell shows that league name; kind 0 accepts a row of
    // any kind.
    auto leagueRow = [&](const QString &name, quint32 kind) -> TBasePanel * {
        if (!LeagueGrid)
            return nullptr;
        for (int r = 0; r < LeagueGrid->RowCount(); ++r) {
            TBasePanel *row = LeagueGrid->Row(r);
            if (row && row->Cells.value(0) && row->Cells[0]->text() == name
                && (kind == 0 || row->Kind == kind))
                return row;
        }
        return nullptr;
    };

    // the correct-score or half-time/full-time market of a fixture, looked for in the
    // football leagues on show; null when the fixture or its market is no longer offered
    auto marketOf = [&](uint32_t fixtureId, int kind) -> TBaseStringList * {
        for (int r = 0; LeagueGrid && r < LeagueGrid->RowCount(); ++r) {
            TBasePanel *row = LeagueGrid->Row(r);
            if (!row || row->Kind != 1)
                continue;
            // Uses the same "L<id>/<kind>" key as the match-result lookups below, so a league
            // already fetched for a 1X2 selection is not fetched again here.
            TBaseStringList *reply = fetchOnce(QStringLiteral("L%1/%2").arg(row->Id).arg(row->Kind),
                                               ProcKey::KPXLLURL,
                                               QStringLiteral("Bt=%1&Cat=%2&ALPHA=&TSPAN=").arg(row->Kind).arg(row->Id));
            const int n = reply ? reply->Values(QStringLiteral("ITEM_COUNT")).toInt() : 0;
            for (int f = 1; f <= n; ++f) {
                if (uint32_t(reply->GetIntVar(QStringLiteral("FIXID"), f)) != fixtureId)
                    continue;
                // Kind 3 reads the correct-score market id and any other kind the
                // half-time/full-time one; an id of 0 or less means the fixture no longer offers
                // that market, so the search stops with null rather than looking further.
                const int marketId = reply->GetIntVar(kind == 3 ? QStringLiteral("CS_EVID") : QStringLiteral("HF_EVID"), f);
                if (marketId <= 0)
                    return nullptr;
                const int category = reply->GetIntVar(QStringLiteral("CATNUM"), f);
                // Market replies are cached as "M<kind>/<market id>", so several correct-score
                // selections on one fixture share one request.
                return fetchOnce(QStringLiteral("M%1/%2").arg(kind).arg(marketId), nullptr,
                                 QStringLiteral("Cat=%1&EVID=%2").arg(category).arg(marketId),
                                 TF_CSHFDisplay::MarketUrl(kind));
            }
        }
        return nullptr;
    };

    QStringList gone;
    int refilled = 0;
    try {
        for (const TFixtureSelections &event : kept) {
            // Each event is rebuilt from its head with no selections; only selections found on
            // offer are added back, so an event with none left is never added.
            TFixtureSelections fresh;
            fresh.SetHead(event.BetType, event.MinAccumulator, event.EventId, event.Description,
                          event.LeagueName, event.SingleAllowed);
            for (uint32_t i = 0; i < event.SelectionCount; ++i) {
                const TItemSelection &old = event.Selections[i];
                TItemSelection s = old;
                bool offered = false;
                // Bet types 1 and 4 are looked up in the fixture list of their league row: first a
                // row of the same kind, then a row of any kind with that league name. The
                // selection is matched by fixture id and then by competitor id within that
                // fixture.
                if (event.BetType == 1 || event.BetType == 4) {
                    TBasePanel *row = leagueRow(event.LeagueName, event.BetType);
                    if (!row)
                        row = leagueRow(event.LeagueName, 0);
                    TBaseStringList *reply = row
                        ? fetchOnce(QStringLiteral("L%1/%2").arg(row->Id).arg(row->Kind), ProcKey::KPXLLURL,
                                    QStringLiteral("Bt=%1&Cat=%2&ALPHA=&TSPAN=").arg(row->Kind).arg(row->Id))
                        : nullptr;
                    const int n = reply ? reply->Values(QStringLiteral("ITEM_COUNT")).toInt() : 0;
                    for (int f = 1; f <= n && !offered; ++f) {
                        if (uint32_t(reply->GetIntVar(QStringLiteral("FIXID"), f)) != event.EventId)
                            continue;
                        const int count = reply->GetIntVar(QStringLiteral("COMPCOUNT"), f);
                        for (int j = 1; j <= count && !offered; ++j) {
                            if (uint32_t(reply->GetIntVar(QStringLiteral("COMPID"), f, j)) != old.CompetitorId)
                                continue;
                            // Only the odds are refreshed; labels, row number and outcome code
                            // stay as kept in the snapshot.
                            s.Odds.SetRaw(reply->GetVar(QStringLiteral("ODDS"), f, j),
                                          FormatOdds(*reply, f, j, OddsType), unsigned(OddsType));
                            offered = true;
                        }
                    }
                } else if (event.BetType == 2) {
                    // Winner events (type 2) are fetched per special event, keyed
                    // "E<league>/<event>", and the selection is matched by competitor id alone.
                    TBasePanel *row = leagueRow(event.LeagueName, 2);
                    TBaseStringList *reply = row
                        ? fetchOnce(QStringLiteral("E%1/%2").arg(row->Id).arg(event.EventId), ProcKey::KPXSPEVENTURL,
                                    QStringLiteral("Cat=%1&EVID=%2").arg(row->Id).arg(event.EventId))
                        : nullptr;
                    const int n = reply ? reply->Values(QStringLiteral("ITEM_COUNT")).toInt() : 0;
                    for (int c = 1; c <= n && !offered; ++c) {
                        if (uint32_t(reply->GetIntVar(QStringLiteral("COMPID"), c)) != old.CompetitorId)
                            continue;
                        s.Odds.SetRaw(reply->GetVar(QStringLiteral("ODDS"), c),
                                      FormatOdds(*reply, c, 0, OddsType), unsigned(OddsType));
                        offered = true;
                    }
                } else if (event.BetType == 3 || event.BetType == 5) {
                    // the coupon keeps the fixture; its market is found through the fixture lists
                    TBaseStringList *market = marketOf(event.EventId, int(event.BetType));
                    const int n = market ? market->GetIntVar(QStringLiteral("ITEM_COUNT")) : 0;
                    for (int c = 1; c <= n && !offered; ++c) {
                        if (uint32_t(market->GetIntVar(QStringLiteral("COMPID"), c)) != old.CompetitorId)
                            continue;
                        s.Odds = TF_CSHFDisplay::ReplyOdds(*market, c, OddsType);
                        offered = true;
                    }
                }
                // A selection counts as gone when its league row, fixture, market or competitor is
                // not found, or when its request failed.
                if (offered) {
                    fresh.AddSelection(s);
                } else {
                    gone << SelectionName(event, old);
                }
            }
            // AddEntry can refuse an event, for instance when it would be an eleventh event; its
            // selections then count neither as refilled nor as gone.
            if (fresh.SelectionCount > 0 && Coupon->AddEntry(fresh))
                refilled += int(fresh.SelectionCount);
        }
    } catch (const std::exception &e) {
        // Replies are freed and the coupon redrawn with whatever was added before the exception,
        // so the screen matches the coupon record.
        qDeleteAll(replies);
        Messages::ShowException(e);
        RefreshCoupon();
        SetStakeEntry(Coupon->StakeEntryAllowed());
        return;
    }
    qDeleteAll(replies);

    RefreshCoupon();
    // Stake entry is enabled only when at least one event came back and there are enough events
    // for the largest minimum accumulator.
    SetStakeEntry(Coupon->EntryCount > 0 && Coupon->StakeEntryAllowed());
    // the lines on show were filled before the refill: the next league click shows the ticks
    CppWebBrowser1->show();
    CppWebBrowser1->raise();
    panVinnerComps->hide();
    panVinnerFixtures->hide();
    panMatchFixtures->hide();
    RestartIdleTimer();
    // When every selection came back no message is shown; otherwise the count of refilled
    // selections and the gone names are listed, one per line.
    if (!gone.isEmpty()) {
        Messages::ShowMessage(
            QStringLiteral("Coupon of receipt %1: %2 selection(s) refilled at today's odds. No "
                           "longer on offer:\n%3")
                .arg(last.Receipt)
                .arg(refilled)
                .arg(gone.join(QLatin1Char('\n'))));
    }
}
