/*
 * Checks TRegistryTermApp and TTermTextRegistry, which keep the terminal's settings in TRegistry.
 * Data values live under the current-user root and printer values under the local-machine root.
 * The tests cover defaults written on the first run, unreadable values replaced and written back,
 * a legacy key copied once, and setters that write through at once. Store reads and writes the
 * store directly so it can plant and inspect values, and newTermApp builds the settings object for
 * an application name on the local-machine root with full access.
 */
#include "TestEnv.h"
#include "config/Globals.h"
#include "config/RegistrySettings.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Direct access to the store, independent of the classes under test.
struct Store
{
    explicit Store(HKEY root) { reg.RootKey = root; }
    TRegistry reg;

    bool open(const QString &key) { return reg.OpenKeyReadOnly(key); }
    void put(const QString &key, const QString &name, const QVariant &value)
    {
        EXPECT_TRUE(reg.OpenKey(key, true));
        // A QVariant holding an int is written as an integer and anything else as a string, so a
        // test can plant a string where an integer is expected.
        if (value.typeId() == QMetaType::Int)
            reg.WriteInteger(name, value.toInt());
        else
            reg.WriteString(name, value.toString());
        reg.CloseKey();
    }
    int integer(const QString &key, const QString &name)
    {
        EXPECT_TRUE(open(key)) << key.toStdString();
        return reg.ReadInteger(name);
    }
    QString string(const QString &key, const QString &name)
    {
        // "<no key>" tells a missing key apart from a missing or empty value.
        return open(key) ? reg.ReadString(name) : QStringLiteral("<no key>");
    }
    bool hasValue(const QString &key, const QString &name)
    {
        return open(key) && reg.ValueExists(name);
    }
};

// The caller owns the returned object, and the tests hold it in a unique_ptr.
TRegistryTermApp *newTermApp(const QString &appName = QStringLiteral("Counter"))
{
    return new TRegistryTermApp(appName, QStringLiteral("stakora"), HKEY_LOCAL_MACHINE,
                                KEY_ALL_ACCESS);
}

} // namespace

TEST(RegistryTermApp, FirstRunOnAnEmptyStoreWritesTheDefaults)
{
    TestEnv env;
    std::unique_ptr<TRegistryTermApp> app(newTermApp());
    app->ReadPrinters();
    app->ReadData();

    Store hkcu(HKEY_CURRENT_USER);
    // The first ReadData writes the defaults into the data key: touch screen 0, button text colour
    // 0xFFFFFF and odds type 1.
    EXPECT_EQ(hkcu.integer(RegKeys::Data, "IsTouchScreen"), 0);
    EXPECT_EQ(hkcu.integer(RegKeys::Data, "BtnTextColor"), 0xFFFFFF);
    EXPECT_EQ(hkcu.integer(RegKeys::Data, "OddsType"), 1);
    EXPECT_FALSE(app->IsTouchScreen);
    EXPECT_EQ(app->OddsType, 1);
    // GetTermID gives "0" when nothing is stored, and that default is not written.
    EXPECT_EQ(app->GetTermID(), "0");
    EXPECT_FALSE(hkcu.hasValue(app->AppKeyPath, "TermID")); // the default is not stored
    // With no printers key, the receipt printer index reads as 999999 and both printer flags are
    // false.
    EXPECT_EQ(app->GetReceiptPrinterIndex(), 999999);
    EXPECT_FALSE(app->IsTillRollPrinter);
    EXPECT_FALSE(app->PrnTypeSelected);
    EXPECT_EQ(app->GetSeq(), "");
    EXPECT_FALSE(Store(HKEY_LOCAL_MACHINE).open(RegKeys::Printers)); // nothing written there
    // no legacy key: nothing is copied, and the maker's key is only what \Data needs
    EXPECT_FALSE(hkcu.open(RegKeys::Legacy));

    // The text registry reads the button colour that ReadData wrote under the data key. Without
    // it, the colour reads as 0 (see MissingValuesReadAsZero).
    TTermTextRegistry texts(HKEY_CURRENT_USER);
    EXPECT_EQ(texts.GetBtnTextColor(), 0xFFFFFF);
}

TEST(RegistryTermApp, ReadDataReadsStoredValuesAndReplacesUnreadableOnes)
{
    TestEnv env;
    Store hkcu(HKEY_CURRENT_USER);
    hkcu.put(RegKeys::Data, "IsTouchScreen", 1);
    hkcu.put(RegKeys::Data, "BtnTextColor", 0x0000FF);
    // ReadData replaces the unreadable odds type with the default 1 and writes it back as an
    // integer. The valid colour is kept.
    hkcu.put(RegKeys::Data, "OddsType", QStringLiteral("3")); // a string: unreadable as integer
    hkcu.put(RegKeys::Data, "TermID", QStringLiteral("T-9"));
    hkcu.put(RegKeys::Data, "UserName", QStringLiteral("anna"));

    std::unique_ptr<TRegistryTermApp> app(newTermApp());
    app->ReadData();
    EXPECT_TRUE(app->IsTouchScreen);
    EXPECT_EQ(app->BtnTextColor, 0x0000FF);
    EXPECT_EQ(app->OddsType, 1);
    EXPECT_EQ(hkcu.integer(RegKeys::Data, "OddsType"), 1); // written back as an integer
    EXPECT_EQ(app->TermID, "T-9");
    EXPECT_EQ(app->UserName, "anna");
    EXPECT_EQ(hkcu.integer(RegKeys::Data, "BtnTextColor"), 0x0000FF); // left alone
}

TEST(RegistryTermApp, StringsOfAnotherTypeReadAsEmpty)
{
    TestEnv env;
    Store hkcu(HKEY_CURRENT_USER);
    // Integers stored where strings are expected read as empty without raising. GetTermID still
    // gives "0" when the application key holds an integer TermID.
    hkcu.put(RegKeys::Data, "TermID", 77);
    hkcu.put(RegKeys::Data, "LogoFileName", 1);
    hkcu.put("\\SOFTWARE\\KorvantaApps\\Counter", "TermID", 78);
    std::unique_ptr<TRegistryTermApp> app(newTermApp());
    EXPECT_NO_THROW(app->ReadData());
    EXPECT_EQ(app->TermID, "");
    EXPECT_EQ(app->GetLogoFileName(), "");
    EXPECT_EQ(app->GetTermID(), "0");
}

TEST(Globals, LayoutSizesFollowTheTouchScreenSetting)
{
    const struct
    {
        bool touch;
        int row, scrollBar;
    } cases[] = {{true, 36, 30}, {false, 18, 15}};
    for (const auto &c : cases) {
        // SetLayoutSizes sets the globals RowHeight and ScrollBarWidth: 36 and 30 on a touch
        // screen, 18 and 15 otherwise.
        SetLayoutSizes(c.touch);
        EXPECT_EQ(RowHeight, c.row);
        EXPECT_EQ(ScrollBarWidth, c.scrollBar);
    }
}

TEST(RegistryTermApp, LegacyKeyIsCopiedOnceAndKept)
{
    TestEnv env;
    Store hkcu(HKEY_CURRENT_USER);
    const QString legacy = QStringLiteral("\\SOFTWARE\\Ovra Terminals");
    hkcu.put(legacy + "\\Data", "IsTouchScreen", 1);
    hkcu.put(legacy + "\\Data", "OddsType", 2);
    hkcu.put(legacy + "\\TextStrings", "Version", QStringLiteral("7"));
    hkcu.put(legacy + "\\Counter", "TermID", QStringLiteral("311"));

    // ReadData copies the legacy tree into the new key: the data values, the text strings and the
    // application subkey with its TermID. The legacy key itself stays in place.
    std::unique_ptr<TRegistryTermApp> app(newTermApp());
    app->ReadData();
    EXPECT_TRUE(app->IsTouchScreen);
    EXPECT_EQ(app->OddsType, 2);
    EXPECT_EQ(app->GetTermID(), "311");
    EXPECT_TRUE(hkcu.open(legacy + "\\Data"));
    EXPECT_EQ(hkcu.string(RegKeys::TextStrings, "Version"), "7");

    // once the new key exists the legacy key is not copied again
    hkcu.put(legacy + "\\TextStrings", "Version", QStringLiteral("8"));
    TTermTextRegistry texts(HKEY_CURRENT_USER);
    EXPECT_EQ(texts.GetVersion(), "7");
}

TEST(TermTextRegistry, GetVersionCopiesTheLegacyKeyWhenTextStringsIsMissing)
{
    TestEnv env;
    Store hkcu(HKEY_CURRENT_USER);
    hkcu.put("\\SOFTWARE\\Ovra Terminals\\TextStrings", "Version", QStringLiteral("12"));
    hkcu.put("\\SOFTWARE\\Ovra Terminals\\TextStrings", "RegionID", QStringLiteral("4"));
    TTermTextRegistry texts(HKEY_CURRENT_USER);
    // The constructor does not copy the legacy key, so Version starts empty. GetVersion makes the
    // copy and then reads "12", and RegionID comes from the same copy.
    EXPECT_EQ(texts.Version, ""); // constructor found no \TextStrings
    EXPECT_EQ(texts.GetVersion(), "12");
    EXPECT_EQ(texts.GetRegionID(), "4");
    EXPECT_TRUE(hkcu.open("\\SOFTWARE\\Ovra Terminals\\TextStrings"));
}

TEST(TermTextRegistry, MissingValuesReadAsZero)
{
    TestEnv env;
    TTermTextRegistry texts(HKEY_CURRENT_USER);
    // Missing text values read as "0" or 0, and they are not written to the store.
    EXPECT_EQ(texts.GetVersion(), "0");
    EXPECT_EQ(texts.GetRegionID(), "0");
    EXPECT_EQ(texts.GetBtnTextColor(), 0);
    Store hkcu(HKEY_CURRENT_USER);
    EXPECT_FALSE(hkcu.hasValue(RegKeys::TextStrings, "Version"));
    EXPECT_FALSE(hkcu.hasValue(RegKeys::TextStrings, "RegionID"));
}

// Each case gets a fresh TestEnv and plants its printer values under the local-machine root before
// ReadPrinters runs. A readable till-roll flag sets PrnTypeSelected even when the index is absent.
// The unreadable flag "yes" leaves both flags false, while the index is still read.
TEST(RegistryTermApp, PrintersKey)
{
    const struct
    {
        const char *what;
        std::function<void(Store &)> prepare;
        bool tillRoll, typeSelected;
        int index;
        const char *receiptName;
    } cases[] = {
        {"no key", [](Store &) {}, false, false, 999999, ""},
        {"till roll without index",
         [](Store &s) { s.put(RegKeys::Printers, "IsTillRollPrinter", 1); }, true, true, 999999,
         ""},
        {"everything",
         [](Store &s) {
             s.put(RegKeys::Printers, "IsTillRollPrinter", 0);
             s.put(RegKeys::Printers, "ReceiptPrinterIndex", 2);
             s.put(RegKeys::Printers, "ReceiptPrinterName", QStringLiteral("Roll"));
             s.put(RegKeys::Printers, "SheetPrinterName", QStringLiteral("Sheet"));
         },
         false, true, 2, "Roll"},
        {"unreadable flag",
         [](Store &s) {
             s.put(RegKeys::Printers, "IsTillRollPrinter", QStringLiteral("yes"));
             s.put(RegKeys::Printers, "ReceiptPrinterIndex", 1);
         },
         false, false, 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestEnv env;
        Store hklm(HKEY_LOCAL_MACHINE);
        c.prepare(hklm);
        std::unique_ptr<TRegistryTermApp> app(newTermApp());
        app->ReadPrinters();
        EXPECT_EQ(app->IsTillRollPrinter, c.tillRoll);
        EXPECT_EQ(app->PrnTypeSelected, c.typeSelected);
        EXPECT_EQ(app->GetReceiptPrinterIndex(), c.index);
        EXPECT_EQ(app->GetReceiptPrinterName(), QString::fromUtf8(c.receiptName));
    }
}

TEST(RegistryTermApp, ApplicationKeyFollowsTheApplicationName)
{
    const struct
    {
        const char *appName;
        const char *keyPath;
        const char *stored;
    } cases[] = {
        {"", "\\SOFTWARE\\KorvantaApps\\", "\\SOFTWARE\\KorvantaApps"},
        {"Counter", "\\SOFTWARE\\KorvantaApps\\Counter", "\\SOFTWARE\\KorvantaApps\\Counter"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.appName);
        TestEnv env;
        // An empty application name gives a key path ending in a backslash, and the values land
        // under the key without it. Parameters go into a Parameters subkey below the application
        // key.
        std::unique_ptr<TRegistryTermApp> app(newTermApp(c.appName));
        EXPECT_EQ(app->AppKeyPath, QString::fromUtf8(c.keyPath));
        app->SetTermID("42");
        app->SetUserName("bob");
        app->SetParam("PARAM_1", "Shop 1");
        Store hkcu(HKEY_CURRENT_USER);
        EXPECT_EQ(hkcu.string(c.stored, "TermID"), "42");
        EXPECT_EQ(hkcu.string(c.stored, "UserName"), "bob");
        EXPECT_EQ(hkcu.string(QString::fromUtf8(c.stored) + "\\Parameters", "PARAM_1"), "Shop 1");
        // A second object built for the same name reads what the first one wrote.
        std::unique_ptr<TRegistryTermApp> again(newTermApp(c.appName));
        EXPECT_EQ(again->GetTermID(), "42");
        EXPECT_EQ(again->GetUserName(), "bob");
    }
}

TEST(RegistryTermApp, SettersWriteThroughAndReadBack)
{
    TestEnv env;
    {
        std::unique_ptr<TRegistryTermApp> app(newTermApp());
        // Each setter writes to the store at once. The block ends before a new object reads
        // everything back.
        app->SetOddsType(3);
        app->SetIsTouchScreen(true);
        app->SetIsTillRollPrinter(true);
        app->SetPrnTypeSelected(true);
        app->SetReceiptPrinterName("PDF");
        app->SetReceiptPrinterIndex(4);
        app->SetLogoFileName("/opt/logo.jpg");
        app->SetSeq("1");
        EXPECT_EQ(app->GetSeq(), "1");
        TTermTextRegistry texts(HKEY_CURRENT_USER);
        texts.SetBtnTextColor(0x00FF00);
        texts.SetRegionID("5");
        texts.SetVersion("9");
    }
    std::unique_ptr<TRegistryTermApp> app(newTermApp());
    app->ReadPrinters();
    app->ReadData();
    EXPECT_EQ(app->GetOddsType(), 3);
    EXPECT_TRUE(app->IsTouchScreen);
    EXPECT_TRUE(app->IsTillRollPrinter);
    EXPECT_TRUE(app->PrnTypeSelected);
    EXPECT_EQ(app->GetReceiptPrinterName(), "PDF");
    EXPECT_EQ(app->GetReceiptPrinterIndex(), 4);
    EXPECT_EQ(app->GetLogoFileName(), "/opt/logo.jpg");
    EXPECT_EQ(app->BtnTextColor, 0x00FF00);
    // SEQ is stored as a string under the data key, but ReadData does not load it.
    EXPECT_EQ(app->GetSeq(), ""); // never read back
    Store hkcu(HKEY_CURRENT_USER);
    EXPECT_EQ(hkcu.string(RegKeys::Data, "SEQ"), "1");
    // PrnTypeSelected is stored as the integer 1 under the local-machine printers key.
    EXPECT_EQ(Store(HKEY_LOCAL_MACHINE).integer(RegKeys::Printers, "PrnTypeSelected"), 1);
    TTermTextRegistry texts(HKEY_CURRENT_USER);
    EXPECT_EQ(texts.RegionID, "5");
    EXPECT_EQ(texts.Version, "9");
    EXPECT_EQ(texts.GetBtnTextColor(), 0x00FF00);
}

TEST(RegistryTermApp, SetterOnAStoreWithoutWriteAccessKeepsOnlyTheField)
{
    TestEnv env;
    Store hklm(HKEY_LOCAL_MACHINE);
    hklm.put(RegKeys::Printers, "ReceiptPrinterName", QStringLiteral("Old"));
    hklm.put(RegKeys::Printers, "ReceiptPrinterIndex", 1);
    hklm.put(RegKeys::Printers, "IsTillRollPrinter", 0);
    // The connections are closed before the permission change, so the settings object opens the
    // read-only file.
    TRegistry::CloseStores();
    const QString file = TRegistry::StoreFile(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));

    std::unique_ptr<TRegistryTermApp> app(newTermApp());
    app->ReadPrinters(); // reading needs no write access
    EXPECT_EQ(app->GetReceiptPrinterName(), "Old");
    // With the store read-only, the setters do not raise. They change only the in-memory fields,
    // and the store keeps "Old", 1 and 0.
    EXPECT_NO_THROW(app->SetReceiptPrinterName("New"));
    EXPECT_NO_THROW(app->SetReceiptPrinterIndex(3));
    EXPECT_NO_THROW(app->SetIsTillRollPrinter(true));
    EXPECT_NO_THROW(app->SetPrnTypeSelected(true));
    EXPECT_EQ(app->GetReceiptPrinterName(), "New");
    EXPECT_EQ(app->GetReceiptPrinterIndex(), 3);
    EXPECT_TRUE(app->IsTillRollPrinter);

    EXPECT_EQ(hklm.string(RegKeys::Printers, "ReceiptPrinterName"), "Old");
    EXPECT_EQ(hklm.integer(RegKeys::Printers, "ReceiptPrinterIndex"), 1);
    EXPECT_EQ(hklm.integer(RegKeys::Printers, "IsTillRollPrinter"), 0);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
