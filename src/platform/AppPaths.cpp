/*
 * Resolves the program's path and the folders the terminal writes to. ExePath checks three sources
 * in order: the override from SetProgramPath, then STAKORA_PROGRAM_DIR joined with the real
 * program file name, then Qt's application path. ExeFolder and ExeFileName split that result, so
 * they follow the same override. The registry and PDF folders use their environment variable as
 * given, else a folder under the user's standard config or data location.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppPaths {

namespace {
QString g_override;

// Appends '/' only when it is missing, so "/opt/x" and "/opt/x/" both give "/opt/x/".
QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
} // namespace

void SetProgramPath(const QString &fullPath)
{
    g_override = fullPath;
}

QString ExePath()
{
    if (!g_override.isEmpty())
        return g_override;
    QString path = QCoreApplication::applicationFilePath();
    const QString dir = qEnvironmentVariable("STAKORA_PROGRAM_DIR");
    // Only the folder is replaced: the file name still comes from the real program.
    if (!dir.isEmpty())
        return withSlash(QDir(dir).absolutePath()) + QFileInfo(path).fileName();
    return path;
}

QString ExeFolder()
{
    return withSlash(QFileInfo(ExePath()).absolutePath());
}

QString ExeFileName()
{
    return QFileInfo(ExePath()).fileName();
}

QString RegistryFolder()
{
    const QString dir = qEnvironmentVariable("STAKORA_REGISTRY_DIR");
    if (!dir.isEmpty())
        return dir;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/stakora");
}

QString PdfFolder()
{
    const QString dir = qEnvironmentVariable("STAKORA_PDF_DIR");
    if (!dir.isEmpty())
        return dir;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/stakora/receipts");
}

} // namespace AppPaths
