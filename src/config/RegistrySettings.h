#pragma once

#include "platform/Registry.h"

#include <QString>

// Key paths of the terminal's settings, relative to the root given.
namespace RegKeys {
inline const QString Base = QStringLiteral("\\SOFTWARE\\KorvantaApps");
inline const QString Data = QStringLiteral("\\SOFTWARE\\KorvantaApps\\Data");
inline const QString Printers = QStringLiteral("\\SOFTWARE\\KorvantaApps\\Printers");
inline const QString TextStrings = QStringLiteral("\\SOFTWARE\\KorvantaApps\\TextStrings");
inline const QString TextItems = QStringLiteral("\\SOFTWARE\\KorvantaApps\\TextStrings\\Items");
inline const QString Legacy = QStringLiteral("\\SOFTWARE\\Ovra Terminals\\");
} // namespace RegKeys

// The settings store with a fixed root per operation, a read-only switch and one-call
// writes. An object has at most one key open; writes leave their key open.
class TRegistryBase : public TRegistry
{
public:
    TRegistryBase(HKEY root, unsigned access);
    ~TRegistryBase() override;

    // When true, OpenSubKey opens read-only and never creates.
    bool ReadOnlyMode = false;

    bool OpenSubKey(const QString &key, bool canCreate, unsigned access);
    // Opens key for reading: with create allowed when canCreate and the root takes
    // writes, else read-only, so that a root without write access can still be read.
    bool OpenForRead(const QString &key, bool canCreate);

    // Write one value; when the key cannot be opened or created nothing is written.
    void WriteStringAt(HKEY root, const QString &key, const QString &name, const QString &value);
    void WriteIntegerAt(HKEY root, const QString &key, const QString &name, int value);
    void WriteBoolAt(HKEY root, const QString &key, const QString &name, bool value);
    int ReadIntegerValue(const QString &name);
    // ReadString, with a value of another type read as empty: a damaged value must not
    // keep the terminal from starting.
    QString ReadStringOrEmpty(const QString &name);

    // Copies the settings of an older installation (HKCU \SOFTWARE\Ovra Terminals\) to
    // \SOFTWARE\KorvantaApps when that key does not exist yet; the old key stays.
    virtual void MigrateLegacyKey() = 0;

protected:
    void CopyLegacyKey();
};

// The terminal's own settings; the fields are a cache and every setter writes through.
class TRegistryTermApp : public TRegistryBase
{
public:
    TRegistryTermApp(const QString &appName, const QString &exeFileName, HKEY root,
                     unsigned access);

    QString AppName;
    QString ReceiptPrinterName;
    QString SheetPrinterName;
    QString TermID;
    QString UserName;
    QString Seq;
    QString ExeFileName;
    QString AppKeyPath;
    int OddsType = 1;
    int ReceiptPrinterIndex = 999999; // no printer chosen
    bool IsTouchScreen = false;
    bool IsTillRollPrinter = false;
    bool PrnTypeSelected = false;
    int BtnTextColor = 0;

    // HKCU \Data, writing the defaults of missing or unreadable values.
    void ReadData();
    // HKLM \Printers.
    void ReadPrinters();

    int GetOddsType();
    int SetOddsType(int oddsType);
    void SetIsTouchScreen(bool value);
    void SetIsTillRollPrinter(bool value);
    void SetPrnTypeSelected(bool value);
    QString GetReceiptPrinterName() const { return ReceiptPrinterName; }
    void SetReceiptPrinterName(const QString &name);
    int GetReceiptPrinterIndex() const { return ReceiptPrinterIndex; }
    void SetReceiptPrinterIndex(int index);
    QString GetLogoFileName();
    void SetLogoFileName(const QString &fileName);
    QString GetTermID();
    void SetTermID(const QString &termId);
    QString GetUserName();
    void SetUserName(const QString &userName);
    QString GetSeq() const { return Seq; }
    void SetSeq(const QString &seq);

    // Server parameters under AppKeyPath\Parameters: GetParam(n) reads PARAM_n.
    QString GetParam(int n);
    void SetParam(const QString &name, const QString &value);
    QString ParametersKey() const { return AppKeyPath + QStringLiteral("\\Parameters"); }

    void MigrateLegacyKey() override;
};

// The text table's bookkeeping (region, version) and the button text colour.
class TTermTextRegistry : public TRegistryBase
{
public:
    explicit TTermTextRegistry(HKEY root);

    QString RegionID;
    QString Version;

    QString GetRegionID();
    void SetRegionID(const QString &regionId);
    // The stored version; "0" when nothing was ever stored.
    QString GetVersion();
    void SetVersion(const QString &version);
    int GetBtnTextColor();
    void SetBtnTextColor(int color);

    void MigrateLegacyKey() override;
};
