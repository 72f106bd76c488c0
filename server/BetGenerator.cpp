#include "BetGenerator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace BetGenerator {

namespace {

// Fixtures whose outcomes carry the same prices are interchangeable for the product, so
// the search chooses how many fixtures of a class take each price, not which ones.
struct PriceClass
{
    std::vector<int> values; // distinct prices, ascending
    std::vector<double> logs;
    std::vector<int> fixtures; // indexes into the catalogue
    double maxLog = 0.0;

    struct Option
    {
        int legs = 0;
        double add = 0.0;
        std::vector<int> counts; // per value
    };
    std::vector<Option> options; // ascending by add
};

class Search
{
public:
    Search(std::vector<PriceClass> &classes, double target, const Options &o)
        : m_classes(classes), m_o(o)
    {
        m_t = std::log(target);
        m_lo = m_t + std::log(1.0 - o.BelowTolerance);
        m_hi = m_t + std::log(1.0 + o.AboveTolerance);
        m_exact = std::log(1.0 + o.ExactTolerance);
        // the best sums of r legs from class j on: the classes are in descending order of
        // their largest price, so the fixtures' largest prices laid out in class order
        // descend too and the first r of them from j's first fixture are the best r
        m_start.resize(classes.size() + 1, 0);
        for (size_t j = 0; j < classes.size(); ++j)
            m_start[j + 1] = m_start[j] + int(classes[j].fixtures.size());
        m_cum.resize(m_start.back() + 1, 0.0);
        int at = 0;
        for (const PriceClass &c : classes)
            for (size_t f = 0; f < c.fixtures.size(); ++f, ++at)
                m_cum[at + 1] = m_cum[at] + c.maxLog;
    }

    void Run() { dfs(0, 0, 0.0); }

    bool found = false;
    double bestDistance = 0.0;
    std::vector<std::pair<int, int>> best; // class, option
    uint64_t nodes = 0;
    bool exhausted = false;

private:
    double topSum(size_t j, int r) const
    {
        const int from = m_start[j];
        const int to = std::min(from + r, m_start.back());
        return m_cum[to] - m_cum[from];
    }

    void dfs(size_t i, int legs, double sum)
    {
        if (m_stop)
            return;
        if (++nodes > m_o.NodeBudget) {
            exhausted = true;
            m_stop = true;
            return;
        }
        if (legs >= m_o.MinLegs && sum >= m_lo && sum <= m_hi) {
            const double d = std::fabs(sum - m_t);
            if (!found || d < bestDistance) {
                found = true;
                bestDistance = d;
                best = m_stack;
                if (d <= m_exact) {
                    m_stop = true;
                    return;
                }
            }
        }
        const int room = m_o.MaxLegs - legs;
        if (room <= 0)
            return;
        // a sum at or below this cannot come closer than what is held
        const double floor = found ? m_t - bestDistance : m_lo;
        // and one above this is no better and only grows
        const double ceiling = found ? std::min(m_hi, m_t + bestDistance) : m_hi;
        for (size_t j = i; j < m_classes.size(); ++j) {
            if (sum + topSum(j, room) < floor)
                break;
            const PriceClass &c = m_classes[j];
            for (size_t k = 0; k < c.options.size(); ++k) {
                const PriceClass::Option &o = c.options[k];
                const double next = sum + o.add;
                if (next > ceiling)
                    break;
                if (o.legs > room)
                    continue;
                m_stack.emplace_back(int(j), int(k));
                dfs(j + 1, legs + o.legs, next);
                m_stack.pop_back();
                if (m_stop)
                    return;
            }
        }
    }

    std::vector<PriceClass> &m_classes;
    const Options &m_o;
    double m_t = 0.0, m_lo = 0.0, m_hi = 0.0, m_exact = 0.0;
    std::vector<int> m_start;
    std::vector<double> m_cum;
    std::vector<std::pair<int, int>> m_stack;
    bool m_stop = false;
};

// Every way of taking 1 .. maxLegs fixtures of a class, by how many take each price.
void MakeOptions(PriceClass &c, int maxLegs)
{
    const int most = std::min<int>(maxLegs, int(c.fixtures.size()));
    std::vector<int> counts(c.values.size(), 0);
    std::function<void(size_t, int)> walk = [&](size_t v, int taken) {
        if (v == c.values.size()) {
            if (taken == 0)
                return;
            PriceClass::Option o;
            o.legs = taken;
            o.counts = counts;
            for (size_t q = 0; q < counts.size(); ++q)
                o.add += counts[q] * c.logs[q];
            c.options.push_back(std::move(o));
            return;
        }
        for (int n = 0; taken + n <= most; ++n) {
            counts[v] = n;
            walk(v + 1, taken + n);
        }
        counts[v] = 0;
    };
    walk(0, 0);
    std::sort(c.options.begin(), c.options.end(),
              [](const auto &a, const auto &b) { return a.add < b.add; });
}

} // namespace

double Product(const QList<Fixture> &fixtures, const QList<Leg> &legs)
{
    double product = 1.0;
    for (const Leg &l : legs)
        product *= fixtures[l.FixtureIndex].OddsCents[l.OutcomeIndex] / 100.0;
    return product;
}

Result Generate(const QList<Fixture> &fixtures, double target, const Options &options)
{
    Result result;
    if (!(target > 1.0) || options.MinLegs < 1 || options.MaxLegs < options.MinLegs)
        return result;

    // price classes: a price of 1.00 or less adds nothing and is left out
    std::map<std::vector<int>, int> index;
    std::vector<PriceClass> classes;
    for (int f = 0; f < fixtures.size(); ++f) {
        std::vector<int> key;
        for (int cents : fixtures[f].OddsCents)
            if (cents > 100)
                key.push_back(cents);
        if (key.empty())
            continue;
        std::sort(key.begin(), key.end());
        key.erase(std::unique(key.begin(), key.end()), key.end());
        auto [it, added] = index.try_emplace(key, int(classes.size()));
        if (added) {
            PriceClass c;
            c.values = key;
            for (int v : key)
                c.logs.push_back(std::log(v / 100.0));
            c.maxLog = c.logs.back();
            classes.push_back(std::move(c));
        }
        classes[it->second].fixtures.push_back(f);
    }

    std::mt19937 random(options.Seed);
    std::shuffle(classes.begin(), classes.end(), random);
    if (options.MaxClasses > 0 && classes.size() > size_t(options.MaxClasses))
        classes.resize(size_t(options.MaxClasses));
    std::stable_sort(classes.begin(), classes.end(),
                     [](const PriceClass &a, const PriceClass &b) { return a.maxLog > b.maxLog; });
    for (PriceClass &c : classes) {
        std::shuffle(c.fixtures.begin(), c.fixtures.end(), random);
        MakeOptions(c, options.MaxLegs);
    }

    Search search(classes, target, options);
    search.Run();
    result.Nodes = search.nodes;
    result.Exhausted = search.exhausted;
    if (!search.found)
        return result;

    for (const auto &[classIndex, optionIndex] : search.best) {
        const PriceClass &c = classes[classIndex];
        const PriceClass::Option &o = c.options[optionIndex];
        int next = 0;
        for (size_t q = 0; q < o.counts.size(); ++q)
            for (int n = 0; n < o.counts[q]; ++n) {
                const int f = c.fixtures[next++];
                const int outcome = int(fixtures[f].OddsCents.indexOf(c.values[q]));
                result.Legs.append({f, outcome});
            }
    }
    std::sort(result.Legs.begin(), result.Legs.end(),
              [](const Leg &a, const Leg &b) { return a.FixtureIndex < b.FixtureIndex; });
    result.Found = true;
    result.Product = Product(fixtures, result.Legs);
    return result;
}

} // namespace BetGenerator
