// Reading a league-fixtures reply the way the fixture catalogue does: load the reply
// text, then per fixture its ids, kick-off, names, counts and the odds in three notations.
// The per-fixture figure should stay flat from 50 to 5,000 fixtures.
#include "config/BaseStringList.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

QString leagueReply(int fixtures)
{
    QString text;
    // Reserving 900 characters per fixture lets the appends below grow the string without repeated
    // reallocation. At 5,000 fixtures that is 4.5 million characters.
    text.reserve(fixtures * 900);
    text += QStringLiteral("STATUS=0\r\nITEM_COUNT=%1\r\n").arg(fixtures);
    for (int i = 1; i <= fixtures; ++i) {
        const QString n = QString::number(i);
        // Each call appends one line of the form "NAME_n=value\r\n". For example, fixture 2 gets
        // "CS_EVID_2=700002".
        auto line = [&](const char *name, const QString &value) {
            text += QLatin1String(name) + QLatin1Char('_') + n + QLatin1Char('=') + value
                + QLatin1String("\r\n");
        };
        line("CS_EVID", QString::number(700000 + i));
        line("HF_EVID", QString::number(800000 + i));
        line("FIXID", QString::number(100000 + i));
        line("KICKOFF", QStringLiteral("12/12/2026 15:00"));
        line("KICKOFFVAL", QStringLiteral("46367.625"));
        line("LIGANAME", QStringLiteral("Premier League"));
        line("FIXNAME", QStringLiteral("Home %1 v Away %1").arg(i));
        line("COMPCOUNT", QStringLiteral("3"));
        line("MIN_ACC", QStringLiteral("1"));
        line("CATNUM", QStringLiteral("2"));
        for (int j = 1; j <= 3; ++j) {
            const QString k = n + QLatin1Char('_') + QString::number(j);
            // Each fixture has three competitors, numbered by the suffix "i_j". Their ids are
            // i*10+j, so fixture 4, competitor 2 gets "COMPID_4_2=42".
            text += QStringLiteral("COMPID_%1=%2\r\n").arg(k).arg(i * 10 + j);
            text += QStringLiteral("ODDS_%1=%2\r\n").arg(k, QStringLiteral("2.75"));
            text += QStringLiteral("ODDSUK_%1=%2\r\n").arg(k, QStringLiteral("7/4"));
            text += QStringLiteral("ODDSUS_%1=%2\r\n").arg(k, QStringLiteral("+175"));
        }
        // Only RES_i_1 and RES_i_3 are written, and readFixtures reads exactly these two.
        text += QStringLiteral("RES_%1_1=1\r\nRES_%1_3=2\r\n").arg(n);
    }
    return text;
}

// The program's folder (read by every new list) needs the application object.
void ensureApplication()
{
    // These are static because QCoreApplication keeps references to argc and argv, so both must
    // outlive it. The static local also means the application is created once, however many
    // benchmarks call this.
    static int argc = 1;
    static char name[] = "bench_reply_reading";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

double readFixtures(const TBaseStringList &reply)
{
    // Every integer, float and string length read is added into one double. That gives
    // DoNotOptimize a result that depends on every read.
    double sink = 0;
    const int count = reply.GetIntVar(QStringLiteral("ITEM_COUNT"));
    // The indexes run from 1, matching the suffixes leagueReply writes.
    for (int i = 1; i <= count; ++i) {
        sink += reply.GetIntVar(QStringLiteral("CS_EVID"), i);
        sink += reply.GetIntVar(QStringLiteral("HF_EVID"), i);
        sink += reply.GetIntVar(QStringLiteral("FIXID"), i);
        sink += reply.GetVar(QStringLiteral("KICKOFF"), i).size();
        sink += reply.GetFloatVar(QStringLiteral("KICKOFFVAL"), i);
        sink += reply.GetVar(QStringLiteral("LIGANAME"), i).size();
        sink += reply.GetVar(QStringLiteral("FIXNAME"), i).size();
        // The inner loop's bound comes from the reply itself, which is 3 for every fixture here.
        const int comps = reply.GetIntVar(QStringLiteral("COMPCOUNT"), i);
        sink += reply.GetIntVar(QStringLiteral("MIN_ACC"), i);
        sink += reply.GetIntVar(QStringLiteral("CATNUM"), i);
        for (int j = 1; j <= comps; ++j) {
            sink += reply.GetIntVar(QStringLiteral("COMPID"), i, j);
            sink += reply.GetFloatVar(QStringLiteral("ODDS"), i, j);
            sink += reply.GetVar(QStringLiteral("ODDSUK"), i, j).size();
            sink += reply.GetVar(QStringLiteral("ODDSUS"), i, j).size();
        }
        sink += reply.GetIntVar(QStringLiteral("RES"), i, 1);
        sink += reply.GetIntVar(QStringLiteral("RES"), i, 3);
    }
    return sink;
}

// kIsIterationInvariantRate multiplies the value by the iteration count and divides by the elapsed
// time, giving fixtures per second. kInvert then turns that into seconds per fixture. For example,
// 500 fixtures in 10 ms is 20 µs per fixture.
void perFixture(benchmark::State &state, int fixtures)
{
    // seconds per fixture
    state.counters["per_fixture"] = benchmark::Counter(double(fixtures),
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

// What a screen pays for one reply: load, index and every read.
void BM_LoadAndReadLeagueFixtures(benchmark::State &state)
{
    ensureApplication();
    const int fixtures = int(state.range(0));
    // The reply text is built before the timed loop, so only loading and reading are measured.
    const QString text = leagueReply(fixtures);
    for (auto _ : state) {
        // A fresh list in each iteration means loading and indexing are paid every time.
        TBaseStringList reply;
        reply.SetText(text);
        benchmark::DoNotOptimize(readFixtures(reply));
    }
    perFixture(state, fixtures);
}

// The reads alone, on a reply loaded once.
void BM_ReadLeagueFixtures(benchmark::State &state)
{
    ensureApplication();
    const int fixtures = int(state.range(0));
    TBaseStringList reply;
    reply.SetText(leagueReply(fixtures));
    // One lookup before the loop keeps any work the first lookup does out of the timed reads.
    reply.IndexOfName(QStringLiteral("ITEM_COUNT"));
    for (auto _ : state)
        benchmark::DoNotOptimize(readFixtures(reply));
    perFixture(state, fixtures);
}

// The three sizes check that the per-fixture figure stays flat as the reply grows a hundredfold.
BENCHMARK(BM_LoadAndReadLeagueFixtures)
    ->Arg(50)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLeagueFixtures)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

// This supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
