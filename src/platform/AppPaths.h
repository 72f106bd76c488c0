#pragma once

#include <QString>

// Where the terminal finds its files. The program's folder can be overridden (for tests,
// and for ./run, which keeps URLCFG.TXT and the logo under var/) by SetProgramPath or by
// the environment variable STAKORA_PROGRAM_DIR.
namespace AppPaths {

// Full path of the running program.
QString ExePath();
// Folder of the running program, with a trailing '/'.
QString ExeFolder();
// File name of the running program.
QString ExeFileName();
// Overrides the program's full path; an empty path removes the override.
void SetProgramPath(const QString &fullPath);

// $STAKORA_REGISTRY_DIR, else $XDG_CONFIG_HOME/stakora (~/.config/stakora).
QString RegistryFolder();
// $STAKORA_PDF_DIR, else $XDG_DATA_HOME/stakora/receipts (~/.local/share/stakora/receipts).
QString PdfFolder();

} // namespace AppPaths
