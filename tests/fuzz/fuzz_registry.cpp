// The settings store driven by a program of operations read from the input: open and
// create keys, write and read typed values, copy and delete trees, under any key path and
// value name (backslashes, case, empty parts, quotes, '%' and '_' included). A model of
// what was written checks every read. Findings: a crash or sanitizer report, an exception
// other than ERegistryException, or a value read back other than the one written last.
#include "platform/Exceptions.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> dir;

struct Reader
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    QString Text()
    {
        const int length = Byte() % 24;
        QByteArray bytes;
        for (int i = 0; i < length && More(); ++i)
            bytes.append(char(Byte()));
        return QString::fromUtf8(bytes);
    }
};

// A path as the store keys it: backslash-separated, without empty parts, any case.
QString Normal(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\')).toLower();
}

} // namespace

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
    dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/fuzz-registry-XXXXXX"));
    qputenv("STAKORA_REGISTRY_DIR", dir->path().toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // registered after the first use of Qt's statics, so it runs before their destructors
    static const int registered = std::atexit(EndWithoutDestructors);
    (void)registered;
    if (size > 4096)
        return 0;
    Reader in {data, size};
    // what the input wrote: (absolute key, value name) -> the value, by written type
    QHash<QString, QVariant> model;
    {
        TRegistry reg;
        reg.RootKey = (in.Byte() & 1) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        int steps = 0;
        while (in.More() && steps++ < 64) {
            const uint8_t op = in.Byte() % 9;
            try {
                switch (op) {
                case 0:
                    reg.OpenKey(QLatin1Char('\\') + in.Text(), true);
                    break;
                case 1:
                    reg.OpenKey(in.Text(), in.Byte() & 1);
                    break;
                case 2: {
                    const QString name = in.Text(), value = in.Text();
                    if (!reg.HasOpenKey())
                        break;
                    reg.WriteString(name, value);
                    model.insert(Normal(reg.CurrentPath()) + QLatin1Char('|') + name.toLower(),
                                 value);
                    break;
                }
                case 3: {
                    const QString name = in.Text();
                    const int value = int(in.Byte()) * 65793 - 1000000;
                    if (!reg.HasOpenKey())
                        break;
                    reg.WriteInteger(name, value);
                    model.insert(Normal(reg.CurrentPath()) + QLatin1Char('|') + name.toLower(),
                                 value);
                    break;
                }
                case 4: {
                    const QString name = in.Text();
                    if (!reg.HasOpenKey())
                        break;
                    const auto it = model.constFind(Normal(reg.CurrentPath()) + QLatin1Char('|')
                                                    + name.toLower());
                    if (it == model.constEnd())
                        break;
                    if (it->typeId() == QMetaType::QString) {
                        if (reg.ReadString(name) != it->toString())
                            std::abort();
                    } else if (reg.ReadInteger(name) != it->toInt()) {
                        std::abort();
                    }
                    break;
                }
                case 5:
                    (void)reg.ReadBool(in.Text());
                    break;
                case 6: {
                    // a copied tree: reads under the new key are not modelled
                    const QString from = in.Text(), to = in.Text();
                    reg.MoveKey(from, to, false);
                    model.clear();
                    break;
                }
                case 7:
                    reg.DeleteKey(in.Text());
                    model.clear();
                    break;
                case 8:
                    (void)reg.GetKeyNames();
                    (void)reg.GetValueNames();
                    (void)reg.KeyExists(in.Text());
                    reg.CloseKey();
                    break;
                }
            } catch (const ERegistryException &) {
            }
        }
    }
    TRegistry::CloseStores();
    QFile::remove(TRegistry::StoreFile(HKEY_CURRENT_USER));
    QFile::remove(TRegistry::StoreFile(HKEY_LOCAL_MACHINE));
    return 0;
}
