// Generation of a combination bet over a catalogue of open fixtures (target: < 50 ms for
// 5,000). Two measures: the generator alone over catalogues in memory, and KPXGENCGB's
// work on the server (reading the open fixtures from the database, generating, storing).
#include "BetGenerator.h"
#include "BetWizard.h"
#include "BettingStore.h"
#include "ServerStore.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

// Prices from the demo's ladder, as the demo catalogue draws them: few distinct classes.
QList<BetGenerator::Fixture> LadderCatalogue(int n)
{
    const int ladder[] = {120, 125, 130, 140, 150, 160, 170, 180, 190, 200, 220, 225, 250,
                          275, 300, 325, 350, 375, 400, 450, 500, 550, 600, 650, 700};
    std::mt19937 random(20261212u);
    QList<BetGenerator::Fixture> out;
    for (int i = 0; i < n; ++i) {
        const int s = int(random() % 15);
        out.append({i, {ladder[3 + s / 2], ladder[14 + int(random() % 4)], ladder[21 - s]}});
    }
    return out;
}

// Every price drawn freely to the cent: nearly every fixture a class of its own.
QList<BetGenerator::Fixture> VariedCatalogue(int n)
{
    std::mt19937 random(7u);
    std::uniform_int_distribution<int> favourite(110, 300), draw(280, 450), outsider(250, 1500);
    QList<BetGenerator::Fixture> out;
    for (int i = 0; i < n; ++i)
        out.append({i, {favourite(random), draw(random), outsider(random)}});
    return out;
}

void Generator(benchmark::State &state, QList<BetGenerator::Fixture> (*make)(int))
{
    const QList<BetGenerator::Fixture> catalogue = make(int(state.range(0)));
    const double target = double(state.range(1)) / 100.0;
    uint32_t seed = 1;
    uint64_t nodes = 0;
    int found = 0;
    for (auto _ : state) {
        BetGenerator::Options o;
        o.Seed = seed++;
        const auto r = BetGenerator::Generate(catalogue, target, o);
        nodes += r.Nodes;
        found += r.Found;
        benchmark::DoNotOptimize(r);
    }
    state.counters["nodes"] = benchmark::Counter(double(nodes), benchmark::Counter::kAvgIterations);
    state.counters["found"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

// fixtures, payout/stake in hundredths
void Targets(benchmark::internal::Benchmark *b)
{
    for (int n : {500, 5000})
        for (int t : {200, 1000, 3750, 25000, 250000})
            b->Args({n, t});
}

BENCHMARK_CAPTURE(Generator, ladder, LadderCatalogue)->Apply(Targets)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Generator, varied, VariedCatalogue)->Apply(Targets)->Unit(benchmark::kMillisecond);

// The server's whole generation over 5,000 open fixtures in its database.
void ServerGeneration(benchmark::State &state)
{
    TestEnv env;
    ServerStore store(env.Root() + QStringLiteral("/bench.db"));
    BettingStore betting(store);
    {
        StoreTransaction t(store);
        // only the fixtures added here are open
        QSqlQuery(store.Database()).exec(QStringLiteral("UPDATE fixtures SET kickoff = 0"));
        const int league = betting.AddLeague(QStringLiteral("Bench League"), 1);
        const QList<BetGenerator::Fixture> prices = LadderCatalogue(5000);
        const QDateTime first = QDateTime::currentDateTimeUtc().addDays(1);
        for (int i = 0; i < prices.size(); ++i) {
            BettingStore::Fixture f;
            f.leagueId = league;
            f.home = QStringLiteral("Home %1").arg(i);
            f.away = QStringLiteral("Away %1").arg(i);
            f.kickOff = first.addSecs(qint64(i) * 600);
            QList<QPair<int, int>> fractions;
            for (int cents : prices[i].OddsCents)
                fractions.append({cents - 100, 100});
            betting.AddFixture(f, fractions);
        }
        t.Commit();
    }
    const qint64 stake = 1000, payout = state.range(0);
    quint32 seed = 1;
    for (auto _ : state) {
        const int id = BetWizard::Generate(store, 1, stake, payout, seed++);
        if (id <= 0)
            state.SkipWithError("no bet generated");
        benchmark::DoNotOptimize(id);
    }
    state.counters["open"] = double(BetWizard::OpenFixtures(store, 2).size());
}

BENCHMARK(ServerGeneration)->Arg(10000)->Arg(100000)->Arg(5000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
