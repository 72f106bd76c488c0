/*
 * Checks TRegistry, a store of named, typed values under keys addressed by backslash paths, with
 * separate roots. Reads of a missing or wrongly typed value raise ERegistryException, except
 * ReadString on a missing value, which gives an empty string. The tests cover moving whole
 * subtrees, read-only opening, store files without write permission, all-or-nothing batches, and
 * the permissions of a new settings folder. Each test starts with its own TestEnv.
 */
#include "TestEnv.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(Registry, TypedValuesRoundTripAndRaiseOnMissingOrMistyped)
{
    TestEnv env;
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    // OpenKey with false only opens a key that already exists, so it fails on the fresh store.
    // With true it creates the key.
    ASSERT_FALSE(reg.OpenKey("\\SOFTWARE\\Test\\Data", false));
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Test\\Data", true));
    reg.WriteString("Name", "alpha");
    reg.WriteInteger("Count", 42);
    reg.WriteBool("Flag", true);
    EXPECT_EQ(reg.ReadString("name"), "alpha"); // names are case-insensitive
    EXPECT_EQ(reg.ReadInteger("COUNT"), 42);
    EXPECT_TRUE(reg.ReadBool("Flag"));
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(reg.ReadBool("Name"), ERegistryException);
    // A type mismatch raises in both directions: a string read as a bool, and an integer read as a
    // string.
    EXPECT_THROW(reg.ReadString("Count"), ERegistryException);
    // keys exist without values, ancestors included
    EXPECT_TRUE(reg.KeyExists("\\software\\test"));
    // CreateKey makes a key with no values, and that key can still be opened afterwards.
    ASSERT_TRUE(reg.CreateKey("\\SOFTWARE\\Empty"));
    reg.CloseKey();
    EXPECT_TRUE(reg.OpenKey("\\SOFTWARE\\Empty", false));
}

TEST(Registry, MoveKeyCopiesWholeTreeAndKeepsOldWhenAsked)
{
    TestEnv env;
    TRegistry reg;
    // A trailing backslash names the same key as the path without it, since the values written
    // here are read back from "\SOFTWARE\New" after the move.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Old\\", true));
    reg.WriteString("Top", "1");
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Old\\Sub\\Deep", true));
    reg.WriteInteger("N", 7);
    reg.CloseKey();
    // MoveKey copies the whole subtree, values at every depth included. With false it keeps the
    // source, and with true it deletes the source.
    reg.MoveKey("\\SOFTWARE\\Old\\", "\\SOFTWARE\\New", false);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\New", false));
    EXPECT_EQ(reg.ReadString("Top"), "1");
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\New\\Sub\\Deep", false));
    EXPECT_EQ(reg.ReadInteger("N"), 7);
    EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\Old\\Sub\\Deep"));
    reg.MoveKey("\\SOFTWARE\\New", "\\SOFTWARE\\Moved", true);
    EXPECT_FALSE(reg.KeyExists("\\SOFTWARE\\New"));
    EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\Moved\\Sub\\Deep"));
}

TEST(Registry, RootsAreSeparateAndPersistAcrossObjects)
{
    TestEnv env;
    {
        // This object is destroyed when the block ends, so the next object reading 5 shows the
        // value persisted.
        TRegistry reg;
        reg.RootKey = HKEY_LOCAL_MACHINE;
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\P", true));
        reg.WriteInteger("I", 5);
    }
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    // The key written under the local-machine root is not visible under the current-user root.
    EXPECT_FALSE(reg.KeyExists("\\SOFTWARE\\P"));
    reg.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\P"));
    EXPECT_EQ(reg.ReadInteger("I"), 5);
    EXPECT_THROW(reg.WriteInteger("I", 6), ERegistryException); // opened read-only
}

TEST(Registry, RootWithoutWriteAccessRefusesWritesButReads)
{
    TestEnv env;
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Printers", true));
    reg.WriteString("Name", "A");
    reg.CloseKey();
    // CloseStores drops the open connections, so the next open meets the read-only file instead of
    // reusing a connection opened earlier.
    TRegistry::CloseStores();
    const QString file = TRegistry::StoreFile(HKEY_LOCAL_MACHINE);
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    // Without write permission, opening for writing fails, while opening read-only still works and
    // reads the stored value.
    EXPECT_FALSE(reg.OpenKey("\\SOFTWARE\\Printers", true));
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\Printers"));
    EXPECT_EQ(reg.ReadString("Name"), "A");
    EXPECT_THROW(reg.WriteString("Name", "B"), ERegistryException);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(Registry, BatchStoresAllTogetherOrNothing)
{
    TestEnv env;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Batch", true));
    {
        // While the batch is alive, writes to the current-user root through reg belong to it.
        // Leaving the scope without Commit discards them, including the Sub key that was created
        // inside the batch.
        TRegistryBatch batch(HKEY_CURRENT_USER);
        reg.WriteString("A", "1");
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Batch\\Sub", true));
        reg.WriteString("B", "2");
        // destroyed without Commit: nothing of it stays
    }
    EXPECT_FALSE(reg.KeyExists("\\SOFTWARE\\Batch\\Sub"));
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Batch", false));
    EXPECT_EQ(reg.ReadString("A"), "");
    {
        TRegistryBatch batch(HKEY_CURRENT_USER);
        reg.WriteString("A", "1");
        reg.WriteInteger("N", 3);
        // Commit returns true when the batch's writes were stored.
        ASSERT_TRUE(batch.Commit());
    }
    TRegistry::CloseStores(); // read back through a new connection
    TRegistry again;
    ASSERT_TRUE(again.OpenKeyReadOnly("\\SOFTWARE\\Batch"));
    EXPECT_EQ(again.ReadString("A"), "1");
    EXPECT_EQ(again.ReadInteger("N"), 3);
}

TEST(Registry, ANewSettingsFolderIsTheOwnersAlone)
{
    TestEnv env;
    const QString folder = env.Root() + QStringLiteral("/config/stakora");
    // The registry folder variable points the store at a folder under the test root that nothing
    // has created yet.
    qputenv("STAKORA_REGISTRY_DIR", folder.toUtf8());
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\KorvantaApps\\Data", true));
    reg.WriteString("TermID", "17");
    reg.CloseKey();
    TRegistry::CloseStores();
    // The stat buffer is zero-initialised. st_mode & 0777 keeps only the permission bits, and the
    // test expects owner-only access: 0700 for the folder and 0600 for the store file.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(TRegistry::StoreFile(HKEY_CURRENT_USER)).constData(), &st),
              0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
