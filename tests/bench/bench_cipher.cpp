/*
 * Measures how fast TWebSafeProcs enciphers and deciphers texts of 108, 4,096 and 65,536 bytes,
 * beside a plain memcpy of the same sizes as the floor. Every benchmark reports the plain text
 * size as bytes processed, so the three rates compare directly.
 */
#include "cipher/WebSafeProcs.h"

#include <benchmark/benchmark.h>
#include <cstring>

// Throughput in plain bytes per second, beside a memcpy of the same bytes.

namespace {

QByteArray Text(qsizetype size)
{
    QByteArray text(size, Qt::Uninitialized);
    // Cycles through 90 printable characters starting at the space, so i = 90 wraps back to the
    // space.
    for (qsizetype i = 0; i < size; ++i)
        text[i] = static_cast<char>(' ' + i % 90);
    return text;
}

void BM_Encipher(benchmark::State &state)
{
    TWebSafeProcs procs;
    const QByteArray text = Text(state.range(0));
    for (auto _ : state) {
        int count = 0;
        benchmark::DoNotOptimize(procs.Encipher(text, count));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_Decipher(benchmark::State &state)
{
    TWebSafeProcs procs;
    const QByteArray text = Text(state.range(0));
    int count = 0;
    // The cipher text is made once outside the loop, so only Decipher is timed. Each call gets the
    // same count variable that was passed to Encipher.
    const QByteArray cipher = procs.Encipher(text, count);
    for (auto _ : state)
        benchmark::DoNotOptimize(procs.Decipher(cipher, count));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_Memcpy(benchmark::State &state)
{
    const QByteArray text = Text(state.range(0));
    QByteArray copy(text.size(), Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(copy.data(), text.constData(), static_cast<size_t>(text.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

} // namespace

BENCHMARK(BM_Memcpy)->Arg(108)->Arg(4096)->Arg(65536);
BENCHMARK(BM_Encipher)->Arg(108)->Arg(4096)->Arg(65536);
BENCHMARK(BM_Decipher)->Arg(108)->Arg(4096)->Arg(65536);

BENCHMARK_MAIN();
