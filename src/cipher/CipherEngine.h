#pragma once

#include "cipher/CipherKeyTables.h"
#include "platform/Exceptions.h"

#include <QByteArray>
#include <QtGlobal>
#include <random>

// A fault while enciphering or deciphering: malformed cipher text, a bad key table.
class ECipherError : public Exception
{
public:
    using Exception::Exception;
};

// The block cipher: up to 108 plain bytes become one 256-byte cipher block made of
// printable bytes (every byte >= 34), and back. The blocks below are scratch space
// reused by every block, so one engine serves one thread.
class TCipherEngine
{
public:
    static constexpr int BlockSize = 112; // bytes of the random and the data block
    static constexpr int FlagSize = 16; // escape flag bytes per block
    static constexpr int MaxPlain = 108; // plain bytes per cipher block
    static constexpr int CipherSize = 256; // bytes of one cipher block

    explicit TCipherEngine(const unsigned char *dataKeyTable,
                           const unsigned char *randKeyTable = CipherRandKeyTable);

    // At most 108 bytes -> exactly 256 bytes.
    QByteArray EncipherBlock(const QByteArray &plain);
    // Exactly 256 bytes -> the plain bytes; raises ECipherError on malformed input.
    QByteArray DecipherBlock(const QByteArray &block);
    // Enciphers a data block prepared by the caller (its own segments, runs included).
    QByteArray EncipherDataBlock(const unsigned char dataBlock[112]);

    // Raises ECipherError with the step's text, the module and the line of that step.
    [[noreturn]] static void Fail(const char *stepText, int line);

    // Fixes the random draws, so tests can reproduce a block.
    void Seed(quint32 seed);

    // Raw forms without intermediate byte arrays: out receives exactly 256 bytes.
    void EncipherRaw(const unsigned char *plain, int length, char *out);
    // Deciphers 256 bytes at in into PlainBuffer/PlainLength.
    void DecipherRaw(const unsigned char *in);

    quint32 PlainLength = 0;
    unsigned char RandKeyTable[224];
    unsigned char KeyTable[224];
    unsigned char RandomBlock[112];
    unsigned char DataBlock[112];
    // RandomFlags + RandomOut + DataFlags + DataOut form the cipher text of a block.
    unsigned char RandomFlags[16];
    unsigned char RandomOut[112];
    unsigned char DataFlags[16];
    unsigned char DataOut[112];
    unsigned char Terminator = 0;
    unsigned char PlainBuffer[108];
    int RandomMin = 1;
    int RandomMax = 255;
    int TableSize = 224;

private:
    void FillRandom(unsigned char *block, int from);
    void BuildDataBlock();
    void EncipherPrepared(char *out);
    void UnpackDataBlock();

    std::mt19937 m_random;
    // The nibble swaps along each table, composed once into a gather permutation.
    unsigned char m_dataForward[224];
    unsigned char m_dataReverse[224];
    unsigned char m_randForward[224];
    unsigned char m_randReverse[224];
};
