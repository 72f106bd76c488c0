#pragma once

#include <QList>
#include <cstdint>

// Composes a combination bet whose odds product comes as close as it can to a target
// (payout / stake): one selection per fixture, between MinLegs and MaxLegs legs.
//
// The product must lie in [target * (1 - BelowTolerance), target * (1 + AboveTolerance)];
// among those the one closest to the target in ratio (|ln(product / target)|) is taken.
// The search is a branch and bound over classes of fixtures with the same prices, so it
// is exhaustive: it stops early only when it has a product within ExactTolerance of the
// target (no other can be more than that closer) or when NodeBudget runs out (a catalogue
// far larger and more varied than a shop's; the best found so far is answered). It is
// exhaustive over at most MaxClasses price classes (see there).
namespace BetGenerator {

struct Options
{
    double AboveTolerance = 0.01; // never pays more than 1 % above the wished payout
    double BelowTolerance = 0.05; // nor less than 5 % below it
    double ExactTolerance = 0.001; // within 0.1 % counts as the target itself
    int MinLegs = 2;
    int MaxLegs = 12;
    uint64_t NodeBudget = 5'000'000;
    // A catalogue with more price classes than this (prices drawn freely, nearly every
    // fixture a class of its own) is searched over this many classes drawn by Seed: the
    // products of up to twelve legs are dense enough there, and the search stays fast.
    int MaxClasses = 600;
    // Chooses among fixtures of equal prices and orders equal classes, so that asking
    // again gives another bet of the same quality.
    uint32_t Seed = 0;
};

struct Fixture
{
    int Id = 0;
    // Decimal odds of the outcomes in hundredths (2.50 -> 250), as the terminal shows them.
    QList<int> OddsCents;
};

struct Leg
{
    int FixtureIndex = 0; // into the list given
    int OutcomeIndex = 0; // into its OddsCents
};

struct Result
{
    bool Found = false;
    QList<Leg> Legs; // in the order of the fixtures given
    double Product = 0.0;
    uint64_t Nodes = 0;
    bool Exhausted = false; // the node budget ran out before the search ended
};

// The product of the legs' odds, each rounded to hundredths as shown.
double Product(const QList<Fixture> &fixtures, const QList<Leg> &legs);

Result Generate(const QList<Fixture> &fixtures, double target, const Options &options = {});

} // namespace BetGenerator
