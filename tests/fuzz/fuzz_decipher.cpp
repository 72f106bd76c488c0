#include "cipher/WebSafeProcs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Arbitrary cipher text and block count from the network. The first byte picks the mode,
// the second the count; the rest is the cipher text. In the data block mode the rest is
// a data block instead, enciphered first, so the unpacking sees segments the fuzzer
// chose. An ECipherError is a refusal; anything else, or a sanitizer report, is a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TWebSafeProcs procs;
    if (size < 2)
        return 0;
    const qsizetype textSize = static_cast<qsizetype>(size - 2);
    QByteArray text(reinterpret_cast<const char *>(data + 2), textSize);
    int count;
    if (data[0] & 0x40) {
        unsigned char block[112] = {};
        std::memcpy(block, data + 2, std::min<size_t>(size - 2, sizeof block));
        text = procs.Engine().EncipherDataBlock(block);
        count = 1;
    } else if (data[0] & 0x80) {
        count = static_cast<int8_t>(data[1]); // any small count, negative ones included
    } else {
        count = static_cast<int>(textSize / 256) + data[1] % 3 - 1; // around what the text holds
    }
    try {
        const QByteArray plain = procs.Decipher(text, count);
        if (plain.size() > static_cast<qsizetype>(count) * 108)
            std::abort();
    } catch (const ECipherError &) {
    }
    return 0;
}
