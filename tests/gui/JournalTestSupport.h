/*
 * Builds a fixture on ServerLinkFixture that leaves each test with a logged-on link, downloaded
 * texts, the PDF printer chosen as a till-roll receipt printer, a started journal held in journal,
 * and a coupon of three home-win entries taken from one league of the reference server. SetUp runs
 * in a fixed order: the base link first, then the settings store, the texts, the printer choice,
 * the journal and last the coupon, and TearDown releases these in roughly the reverse order.
 * AllRows reads the journal file back through a read-only SQLite connection of its own, so a test
 * can check what the recorder wrote.
 */
#pragma once

// A logged-on terminal against the reference server with the journal open and recording:
// settings, texts, the PDF receipt printer, and a coupon of three home wins the server
// offers.

#include "BetTestSupport.h"
#include "betting/BetPlacement.h"
#include "betting/Coupon.h"
#include "journal/Journal.h"
#include "journal/JournalRecorder.h"
#include "server/BettingStore.h"
#include "unit/ServerLinkFixture.h"

#include <QSqlDatabase>
#include <QSqlQuery>

class JournalFixture : public ServerLinkFixture
{
protected:
    void SetUp() override
    {
        ServerLinkFixture::SetUp();
        // A fatal failure in the base SetUp leaves no usable link or server, so nothing below may
        // run.
        if (HasFatalFailure())
            return;
        env->InstallPictures();
        ResetPrinter();
        // TermRegistry, AppTexts and CurrencyCode are globals read by the code under test;
        // TearDown deletes or clears each one so the next test starts without them.
        TermRegistry = new TRegistryTermApp(UrlConfig->AppName, AppPaths::ExeFileName(),
                                            HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
        TermRegistry->ReadPrinters();
        TermRegistry->ReadData();
        TermRegistry->SetLogoFileName(env->ProgramDir() + QStringLiteral("/Logo01.jpg"));
        TermRegistry->UserName = QStringLiteral("demo");
        AppTexts = new TAppTextStrings;
        // Texts can only be downloaded over a logged-on link, so SetUp stops here unless the logon
        // returns 1102.
        ASSERT_EQ(Logon(), 1102);
        TextsHost host;
        LoadTexts(host, link->LogonRegionId, QStringLiteral("0"));
        // A text download that asked the host to quit counts as a failed setup.
        ASSERT_EQ(host.Quits, 0);
        CurrencyCode = QStringLiteral("EUR");
        ChooseReceiptPrinter(TermRegistry, true);
        // StartJournal must set the global TermJournal, which the fixture keeps as journal for
        // AllRows.
        ASSERT_TRUE(StartJournal(nullptr));
        ASSERT_NE(TermJournal, nullptr);
        journal = TermJournal;
        coupon = std::make_unique<TCouponRecord>(CouponLimitsFromTexts());
        BettingStore store(server->Store());
        // Looks for a league of bet type 1 holding three fixtures whose minimum accumulator is 3
        // or less; a league with fewer is emptied out and the search goes on, so all three entries
        // share one league.
        for (const BettingStore::League &league : store.Leagues()) {
            if (league.betType != 1)
                continue;
            for (const BettingStore::Fixture &f : store.Fixtures(league.id))
                if (f.minAccumulator <= 3 && fixtures.size() < 3)
                    fixtures << f;
            if (fixtures.size() == 3)
                break;
            fixtures.clear();
        }
        ASSERT_EQ(fixtures.size(), 3);
        for (const BettingStore::Fixture &f : fixtures)
            ASSERT_TRUE(coupon->AddEntry(HomeWin(f)));
        // Messages recorded while setting up are dropped, so each test sees only its own.
        recorder.Clear();
    }

    void TearDown() override
    {
        // The journal stops first, while the coupon and the globals it may use still exist.
        StopJournal();
        coupon.reset();
        delete AppTexts;
        AppTexts = nullptr;
        delete TermRegistry;
        TermRegistry = nullptr;
        CurrencyCode.clear();
        ResetPrinter();
        ServerLinkFixture::TearDown();
    }

    static void ResetPrinter()
    {
        TPrinter *p = Printer();
        p->Abort();
        p->SetSimulatedPrinters({});
        p->SetTillRoll(false);
        p->SetPrinterIndex(-1);
    }

public:
    static TFixtureSelections HomeWin(const BettingStore::Fixture &f)
    {
        TFixtureSelections e;
        e.SetHead(1, uint32_t(f.minAccumulator), uint32_t(f.id), f.Name(), f.leagueName, true);
        TItemSelection s;
        s.CompetitorId = uint32_t(f.outcomes[0].id);
        s.Outcome = 4;
        s.Odds.SetDecimal(MakeOdds(f.outcomes[0].numerator, f.outcomes[0].denominator).value);
        s.Label = QStringLiteral("1");
        s.Label2 = f.home;
        e.AddSelection(s);
        return e;
    }

protected:
    // Places and confirms the coupon for stake; the placement's result.
    int PlaceBet(TBetPlacement &placement, double stake)
    {
        EXPECT_EQ(placement.CheckStake(stake), TBetPlacement::LimitResult::Ok);
        return placement.BuildAndPlace();
    }

    // Every row of the journal file, read through a connection of its own.
    QList<QStringList> AllRows() const
    {
        QList<QStringList> rows;
        {
            // A named connection of its own, opened read-only; it lives in an inner scope because
            // removeDatabase may only run once every QSqlDatabase copy of that connection is gone.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("journal-test-read"));
            db.setDatabaseName(journal->File());
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT * FROM entries ORDER BY id"));
                while (q.next()) {
                    QStringList r;
                    // Takes the first 18 columns of each row as strings, in the table's column
                    // order.
                    for (int i = 0; i < 18; ++i)
                        r << q.value(i).toString();
                    rows << r;
                }
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("journal-test-read"));
        return rows;
    }

    TJournal *journal = nullptr;
    std::unique_ptr<TCouponRecord> coupon;
    QList<BettingStore::Fixture> fixtures;
    QWidget owner;
};
