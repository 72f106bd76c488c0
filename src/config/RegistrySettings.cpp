/*
 * Reads and writes the terminal's settings through a TRegistry that holds one open key at a time.
 * Each operation first sets RootKey and then opens its key through OpenSubKey, which closes
 * whatever was open, so no call reads from a key an earlier call left open. TRegistryTermApp
 * mirrors HKCU \Data, its application key and HKLM \Printers in its fields. TTermTextRegistry
 * keeps the text table's version and region. Both move the legacy key's settings over when their
 * own key is missing.
 */
#include "RegistrySettings.h"

#include "platform/Exceptions.h"

// ---- TRegistryBase

TRegistryBase::TRegistryBase(HKEY root, unsigned access) : TRegistry(access)
{
    RootKey = root;
}

TRegistryBase::~TRegistryBase()
{
    CloseKey();
}

// Closing first keeps the one-open-key rule. Access is set before the open, so it governs the new
// handle. In read-only mode canCreate is ignored, so a missing key makes this return false.
bool TRegistryBase::OpenSubKey(const QString &key, bool canCreate, unsigned access)
{
    if (HasOpenKey())
        CloseKey();
    Access = access;
    if (ReadOnlyMode)
        return OpenKeyReadOnly(key);
    return OpenKey(key, canCreate);
}

// Only the writable attempt may create key. When that fails, or no create is asked, the read-only
// open succeeds only for a key that already exists.
bool TRegistryBase::OpenForRead(const QString &key, bool canCreate)
{
    if (canCreate && !ReadOnlyMode && RootWritable() && OpenSubKey(key, true, KEY_ALL_ACCESS))
        return true;
    return OpenSubKey(key, false, KEY_READ);
}

void TRegistryBase::WriteStringAt(HKEY root, const QString &key, const QString &name,
                                  const QString &value)
{
    // RootKey stays at root afterwards and the key stays open, so the reading methods set RootKey
    // and reopen their key themselves.
    RootKey = root;
    if (OpenSubKey(key, true, KEY_ALL_ACCESS))
        WriteString(name, value);
}

void TRegistryBase::WriteIntegerAt(HKEY root, const QString &key, const QString &name, int value)
{
    RootKey = root;
    if (OpenSubKey(key, true, KEY_ALL_ACCESS))
        WriteInteger(name, value);
}

void TRegistryBase::WriteBoolAt(HKEY root, const QString &key, const QString &name, bool value)
{
    RootKey = root;
    if (OpenSubKey(key, true, KEY_ALL_ACCESS))
        WriteBool(name, value);
}

int TRegistryBase::ReadIntegerValue(const QString &name)
{
    return ReadInteger(name);
}

QString TRegistryBase::ReadStringOrEmpty(const QString &name)
{
    // Only ERegistryException becomes an empty string; any other exception still propagates.
    try {
        return ReadString(name);
    } catch (const ERegistryException &) {
        return QString();
    }
}

void TRegistryBase::CopyLegacyKey()
{
    RootKey = HKEY_CURRENT_USER;
    // Base is tested first, so an existing installation is never overwritten. The legacy key's
    // handle is closed before MoveKey is called.
    if (!OpenSubKey(RegKeys::Base, false, KEY_READ)) {
        if (OpenSubKey(RegKeys::Legacy, false, KEY_READ)) {
            CloseKey();
            MoveKey(RegKeys::Legacy, RegKeys::Base, false);
        }
    }
    CloseKey();
}

// ---- TRegistryTermApp

TRegistryTermApp::TRegistryTermApp(const QString &appName, const QString &exeFileName, HKEY root,
                                   unsigned access)
    : TRegistryBase(root, access), AppName(appName), ExeFileName(exeFileName),
      AppKeyPath(QStringLiteral("\\SOFTWARE\\") + QStringLiteral("KorvantaApps")
                 + QStringLiteral("\\") + appName)
{
}

void TRegistryTermApp::MigrateLegacyKey()
{
    CopyLegacyKey();
}

void TRegistryTermApp::ReadData()
{
    RootKey = HKEY_CURRENT_USER;
    // This first open, without create, only detects a missing \Data key and triggers migration.
    // The second open creates the key, so the defaults below have somewhere to go.
    if (!OpenSubKey(RegKeys::Data, false, KEY_READ)) {
        MigrateLegacyKey();
        CloseKey();
    }
    RootKey = HKEY_CURRENT_USER;
    if (!OpenSubKey(RegKeys::Data, true, KEY_ALL_ACCESS))
        return;
    // The catch blocks write missing values back. Those writes reopen \Data themselves, which
    // leaves \Data open for the reads that follow.
    try {
        IsTouchScreen = ReadBool(QStringLiteral("IsTouchScreen"));
    } catch (const ERegistryException &) {
        IsTouchScreen = false;
        SetIsTouchScreen(false);
    }
    try {
        BtnTextColor = ReadInteger(QStringLiteral("BtnTextColor"));
    } catch (const ERegistryException &) {
        WriteIntegerAt(HKEY_CURRENT_USER, RegKeys::Data, QStringLiteral("BtnTextColor"), 0xFFFFFF);
    }
    try {
        OddsType = ReadInteger(QStringLiteral("OddsType"));
    } catch (const ERegistryException &) {
        OddsType = 1;
        WriteIntegerAt(HKEY_CURRENT_USER, RegKeys::Data, QStringLiteral("OddsType"), 1);
    }
    // These come from \Data here, while GetTermID and GetUserName read the application key.
    TermID = ReadStringOrEmpty(QStringLiteral("TermID"));
    UserName = ReadStringOrEmpty(QStringLiteral("UserName"));
    CloseKey();
}

void TRegistryTermApp::ReadPrinters()
{
    RootKey = HKEY_LOCAL_MACHINE;
    // Without the \Printers key only the two flags are reset; the names and ReceiptPrinterIndex
    // keep their cached values.
    if (!OpenSubKey(RegKeys::Printers, false, KEY_READ)) {
        IsTillRollPrinter = PrnTypeSelected = false;
        return;
    }
    ReceiptPrinterName = ReadStringOrEmpty(QStringLiteral("ReceiptPrinterName"));
    SheetPrinterName = ReadStringOrEmpty(QStringLiteral("SheetPrinterName"));
    try {
        // PrnTypeSelected becomes true whenever IsTillRollPrinter is readable; the stored
        // PrnTypeSelected value is not read.
        IsTillRollPrinter = ReadBool(QStringLiteral("IsTillRollPrinter"));
        PrnTypeSelected = true;
    } catch (const ERegistryException &) {
        IsTillRollPrinter = PrnTypeSelected = false;
    }
    try {
        ReceiptPrinterIndex = ReadInteger(QStringLiteral("ReceiptPrinterIndex"));
    } catch (const ERegistryException &) {
        ReceiptPrinterIndex = 999999;
    }
    CloseKey();
}

int TRegistryTermApp::GetOddsType()
{
    RootKey = HKEY_CURRENT_USER;
    // Set before the open, so a key that cannot be opened also yields 1.
    OddsType = 1;
    if (OpenForRead(RegKeys::Data, true)) {
        try {
            OddsType = ReadInteger(QStringLiteral("OddsType"));
        } catch (const ERegistryException &) {
            OddsType = 1; // removed behind our back: decimal odds
        }
    }
    return OddsType;
}

int TRegistryTermApp::SetOddsType(int oddsType)
{
    // The field changes even when \Data cannot be opened and nothing is written.
    OddsType = oddsType;
    WriteIntegerAt(HKEY_CURRENT_USER, RegKeys::Data, QStringLiteral("OddsType"), oddsType);
    return OddsType;
}

void TRegistryTermApp::SetIsTouchScreen(bool value)
{
    WriteBoolAt(HKEY_CURRENT_USER, RegKeys::Data, QStringLiteral("IsTouchScreen"), value);
    IsTouchScreen = value;
}

void TRegistryTermApp::SetIsTillRollPrinter(bool value)
{
    IsTillRollPrinter = value;
    WriteBoolAt(HKEY_LOCAL_MACHINE, RegKeys::Printers, QStringLiteral("IsTillRollPrinter"), value);
}

void TRegistryTermApp::SetPrnTypeSelected(bool value)
{
    PrnTypeSelected = value;
    WriteBoolAt(HKEY_LOCAL_MACHINE, RegKeys::Printers, QStringLiteral("PrnTypeSelected"), value);
}

void TRegistryTermApp::SetReceiptPrinterName(const QString &name)
{
    ReceiptPrinterName = name;
    WriteStringAt(HKEY_LOCAL_MACHINE, RegKeys::Printers, QStringLiteral("ReceiptPrinterName"),
                  name);
}

void TRegistryTermApp::SetReceiptPrinterIndex(int index)
{
    ReceiptPrinterIndex = index;
    WriteIntegerAt(HKEY_LOCAL_MACHINE, RegKeys::Printers, QStringLiteral("ReceiptPrinterIndex"),
                   index);
}

QString TRegistryTermApp::GetLogoFileName()
{
    RootKey = HKEY_CURRENT_USER;
    if (OpenForRead(RegKeys::Data, true))
        return ReadStringOrEmpty(QStringLiteral("LogoFileName"));
    return QString();
}

void TRegistryTermApp::SetLogoFileName(const QString &fileName)
{
    WriteStringAt(HKEY_CURRENT_USER, RegKeys::Data, QStringLiteral("LogoFileName"), fileName);
}

QString TRegistryTermApp::GetTermID()
{
    RootKey = HKEY_CURRENT_USER;
    if (OpenForRead(AppKeyPath, true))
        TermID = ReadStringOrEmpty(QStringLiteral("TermID"));
    // When the key cannot be opened, the cached TermID stands. An empty result, stored or cached,
    // becomes "0".
    if (TermID.isEmpty())
        TermID = QStringLiteral("0");
    return TermID;
}

void TRegistryTermApp::SetTermID(const QString &termId)
{
    TermID = termId;
    WriteStringAt(HKEY_CURRENT_USER, AppKeyPath, QStringLiteral("TermID"), termId);
}

QString TRegistryTermApp::GetUserName()
{
    RootKey = HKEY_CURRENT_USER;
    // Unlike GetTermID there is no "0" default: a missing or empty name stays empty, and a failed
    // open returns the cached name.
    if (OpenForRead(AppKeyPath, true))
        UserName = ReadStringOrEmpty(QStringLiteral("UserName"));
    return UserName;
}

void TRegistryTermApp::SetUserName(const QString &userName)
{
    WriteStringAt(HKEY_CURRENT_USER, AppKeyPath, QStringLiteral("UserName"), userName);
    UserName = userName;
}

void TRegistryTermApp::SetSeq(const QString &seq)
{
    WriteStringAt(HKEY_CURRENT_USER, RegKeys::Data, QStringLiteral("SEQ"), seq);
    Seq = seq;
}

QString TRegistryTermApp::GetParam(int n)
{
    RootKey = HKEY_CURRENT_USER;
    // With n = 3 this reads PARAM_3; SetParam below takes the whole value name instead.
    if (OpenForRead(ParametersKey(), true))
        return ReadStringOrEmpty(QStringLiteral("PARAM_") + QString::number(n));
    return QString();
}

void TRegistryTermApp::SetParam(const QString &name, const QString &value)
{
    WriteStringAt(HKEY_CURRENT_USER, ParametersKey(), name, value);
}

// ---- TTermTextRegistry

TTermTextRegistry::TTermTextRegistry(HKEY root) : TRegistryBase(root, KEY_ALL_ACCESS)
{
    ReadOnlyMode = false;
    // Version and RegionID are loaded only when TextStrings already exists. GetVersion and
    // GetRegionID each reopen that key themselves.
    if (OpenSubKey(RegKeys::TextStrings, false, KEY_READ)) {
        GetVersion();
        GetRegionID();
    }
}

void TTermTextRegistry::MigrateLegacyKey()
{
    CopyLegacyKey();
}

QString TTermTextRegistry::GetRegionID()
{
    RootKey = HKEY_CURRENT_USER;
    if (OpenForRead(RegKeys::TextStrings, true))
        RegionID = ReadStringOrEmpty(QStringLiteral("RegionID"));
    if (RegionID.isEmpty())
        RegionID = QStringLiteral("0");
    return RegionID;
}

void TTermTextRegistry::SetRegionID(const QString &regionId)
{
    RegionID = regionId;
    WriteStringAt(HKEY_CURRENT_USER, RegKeys::TextStrings, QStringLiteral("RegionID"), regionId);
}

QString TTermTextRegistry::GetVersion()
{
    RootKey = HKEY_CURRENT_USER;
    bool open = OpenSubKey(RegKeys::TextStrings, false, KEY_READ);
    // A missing TextStrings key triggers one migration and a second attempt. When both fail,
    // Version keeps its cached value unless that is empty.
    if (!open) {
        MigrateLegacyKey();
        RootKey = HKEY_CURRENT_USER;
        open = OpenSubKey(RegKeys::TextStrings, false, KEY_READ);
    }
    if (open)
        Version = ReadStringOrEmpty(QStringLiteral("Version"));
    if (Version.isEmpty())
        Version = QStringLiteral("0");
    return Version;
}

void TTermTextRegistry::SetVersion(const QString &version)
{
    Version = version;
    WriteStringAt(HKEY_CURRENT_USER, RegKeys::TextStrings, QStringLiteral("Version"), version);
}

int TTermTextRegistry::GetBtnTextColor()
{
    RootKey = HKEY_CURRENT_USER;
    // Opened without create, so reading the colour never makes a \Data key. A missing key and a
    // missing value both give 0.
    if (!OpenSubKey(RegKeys::Data, false, KEY_READ))
        return 0;
    try {
        return ReadIntegerValue(QStringLiteral("BtnTextColor"));
    } catch (const ERegistryException &) {
        return 0; // same as no \Data key
    }
}

void TTermTextRegistry::SetBtnTextColor(int color)
{
    WriteIntegerAt(HKEY_CURRENT_USER, RegKeys::Data, QStringLiteral("BtnTextColor"), color);
}
