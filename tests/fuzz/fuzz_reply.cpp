// A server reply read the way the screens read it: load the text, walk its lines, read
// the names it carries (plain and indexed) with every typed reader, convert every value.
// The readers may raise Exception for a missing or malformed value; anything else
// (a crash, another exception, a sanitizer report) is a finding.
#include "config/BaseStringList.h"
#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void readAll(const TBaseStringList &reply, const QString &name, int i, int j)
{
    try {
        (void)reply.GetVar(name, i, j);
    } catch (const Exception &) {
    }
    try {
        (void)reply.GetIntVar(name, i, j);
    } catch (const Exception &) {
    }
    try {
        if (!std::isfinite(reply.GetFloatVar(name, i, j)))
            std::abort(); // ParseDecimal promises a finite number
    } catch (const Exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // first byte picks the locale, so both decimal conventions are explored
    static const QLocale comma(QLocale::German, QLocale::Germany);
    const bool wantComma = size > 0 && (data[0] & 1);
    if (wantComma != (QLocale().decimalPoint() == QLatin1String(",")))
        QLocale::setDefault(wantComma ? comma : QLocale::c());

    TBaseStringList reply;
    reply.SetText(QString::fromUtf8(bytes));
    const int lines = reply.Count();
    for (int l = 0; l < lines && l < 256; ++l) {
        const QString name = reply.Names(l);
        const QString value = reply.ValueFromIndex(l);
        (void)reply.Values(name);
        if (!std::isfinite(ParseDecimal(value)) || !std::isfinite(ParseDecimal(reply[l])))
            std::abort();
        readAll(reply, name, 0, 0);
        // an indexed name NAME_i or NAME_i_j read back through its base and indexes
        const QStringList parts = name.split(QLatin1Char('_'));
        if (parts.size() >= 2) {
            bool okI = false, okJ = false;
            const int i = parts.at(parts.size() - 1).toInt(&okI);
            if (okI)
                readAll(reply, parts.mid(0, parts.size() - 1).join(QLatin1Char('_')), i, 0);
            if (parts.size() >= 3) {
                const int ii = parts.at(parts.size() - 2).toInt(&okI);
                const int jj = parts.at(parts.size() - 1).toInt(&okJ);
                if (okI && okJ)
                    readAll(reply, parts.mid(0, parts.size() - 2).join(QLatin1Char('_')), ii, jj);
            }
        }
        readAll(reply, value, l, lines - l); // values as names too
    }
    return 0;
}
