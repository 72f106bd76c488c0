// The text table as the terminal stores a downloaded one: the reply's TEXT... lines put
// into the settings store in one batch, then every text read back by number and by name,
// as a number, and with its escapes expanded. Findings: a crash or sanitizer report, an
// exception other than the conversion errors the readers promise, or a text read back
// different from the one stored.
#include "config/AppTextStrings.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"
#include "platform/StringList.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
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
    // a memory file system: the store syncs every commit
    dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/fuzz-texts-XXXXXX"));
    qputenv("STAKORA_REGISTRY_DIR", dir->path().toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // registered after the first use of Qt's statics, so it runs before their destructors
    static const int registered = std::atexit(EndWithoutDestructors);
    (void)registered;
    if (size > 32 * 1024)
        return 0;
    TStringList reply;
    reply.SetText(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    TAppTextStrings texts;
    QStringList stored;
    {
        TRegistryBatch batch(HKEY_CURRENT_USER);
        for (int i = 0; i < reply.Count(); ++i) {
            const QString name = reply.Names(i);
            if (!name.isEmpty() && name.left(4) == QLatin1String("TEXT")) {
                texts.PutText(name, reply.Values(name));
                stored << name;
            }
        }
        if (!batch.Commit())
            std::abort();
    }
    static const QRegularExpression numbered(QStringLiteral("^TEXTSTRING\\((\\d{1,6})\\)$"));
    for (const QString &name : stored) {
        if (texts.GetTextByKey(name) != reply.Values(name))
            std::abort();
        (void)TAppTextStrings::ExpandEscapes(reply.Values(name));
        const auto m = numbered.match(name);
        if (!m.hasMatch())
            continue;
        const int n = m.captured(1).toInt();
        (void)texts.GetText(n);
        try {
            (void)texts.GetTextInt(n);
        } catch (const Exception &) {
        }
        try {
            if (!std::isfinite(texts.GetTextFloat(n)))
                std::abort();
        } catch (const Exception &) {
        }
    }
    // the next input starts from an empty table
    TRegistry::CloseStores();
    QFile::remove(TRegistry::StoreFile(HKEY_CURRENT_USER));
    return 0;
}
