// URLCFG.TXT as the terminal reads it at start: any bytes in the file, then every
// procedure's address, the exchange time bound and the wire character set. Findings: a
// crash or sanitizer report, or an address for a key the file does not name.
#include "config/ProcedureKeys.h"
#include "config/TextList.h"
#include "platform/AppPaths.h"
#include "serverlink/WireCharset.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> dir;
}

// Qt's SQL and application objects are not torn down at exit in an order that is safe
// after the fuzzer's own statics; the process ends without static destructors (findings
// are reported before this runs).
void EndWithoutDestructors()
{
    std::_Exit(0);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/fuzz-urlcfg-XXXXXX"));
    AppPaths::SetProgramPath(dir->path() + QStringLiteral("/stakora"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // registered after the first use of Qt's statics, so it runs before their destructors
    static const int registered = std::atexit(EndWithoutDestructors);
    (void)registered;
    if (size > 64 * 1024)
        return 0;
    {
        QFile f(dir->path() + QStringLiteral("/URLCFG.TXT"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TTextList list;
    for (const char *key : ProcKey::All) {
        const QString k = QString::fromLatin1(key);
        const QString url = list.GetURL(k);
        if (!url.isEmpty() && list.Values(k).isEmpty())
            std::abort();
    }
    (void)list.GetURL(QStringLiteral("NOT-A-KEY"));
    if (list.ExchangeTimeoutSeconds() <= 0)
        std::abort();
    const TWireCharset charset = TWireCharset::FromName(list.Values(QStringLiteral("CHARSET")));
    // what the link does with the file's own text in that character set
    const QString text = list.Text();
    (void)charset.Decode(charset.Encode(text));
    (void)charset.EncodeQuery(list.Values(QStringLiteral("APPNAME")));
    return 0;
}
