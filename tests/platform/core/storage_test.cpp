// User defaults, the keychain stand-in and the file helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "platform/core/files.h"
#include "platform/core/keychain.h"
#include "platform/core/user_defaults.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qvt::UserDefaults;
// Keys as an app would name them.
namespace Key {
constexpr std::string_view kRemotePush = "RemotePush";
constexpr std::string_view kNewDeviceToken = "NewDeviceToken";
constexpr std::string_view kOldDeviceToken = "OldDeviceToken";
constexpr std::string_view kAppleLanguages = qvt::UserDefaultKey::kAppleLanguages;
constexpr std::string_view kBatteryDoorBellNotice = "BatteryDoorBellNotice";
constexpr std::string_view kAlarmVibration = "AlarmVibration";
}  // namespace Key

// Keeps only the permission bits, e.g. 0600 for owner read and write; if stat fails the zeroed
// struct yields 0.
unsigned Mode(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(UserDefaults, ValuesSurviveAReload) {
  TempDir dir;
  // The Preferences folder does not exist yet, so the checks below rely on the writes creating it.
  const fs::path file = dir.path() / "Preferences" / "UserDefaults.json";
  {
    UserDefaults defaults(file);
    defaults.SetBool(Key::kRemotePush, false);
    defaults.SetInteger("count", 42);
    defaults.SetNumber("ratio", 0.25);
    defaults.SetString(Key::kNewDeviceToken, "0a1b2c");
    defaults.SetStringArray(Key::kAppleLanguages, {"zh-Hans-CN", "en"});
    defaults.SetDictionary(Key::kBatteryDoorBellNotice,
                           {{"terminalNo", "ABC-123456-XYZ"}, {"warnType", 0}, {"sendtimes", 1700000000}});
    defaults.SetString("gone", "x");
    // Setting and then removing checks that the removal itself is persisted, not merely that the
    // key was never written.
    defaults.Remove("gone");
  }
  UserDefaults reloaded(file);
  // The default of true makes the check meaningful: false can only come from the stored value.
  EXPECT_FALSE(reloaded.GetBool(Key::kRemotePush, true));
  EXPECT_EQ(reloaded.GetInteger("count"), 42);
  EXPECT_DOUBLE_EQ(reloaded.GetNumber("ratio"), 0.25);
  EXPECT_EQ(reloaded.GetString(Key::kNewDeviceToken), "0a1b2c");
  EXPECT_EQ(reloaded.GetStringArray(Key::kAppleLanguages),
            (std::vector<std::string>{"zh-Hans-CN", "en"}));
  const json notice = reloaded.GetDictionary(Key::kBatteryDoorBellNotice);
  EXPECT_EQ(notice.value("terminalNo", ""), "ABC-123456-XYZ");
  EXPECT_EQ(notice.value("sendtimes", 0), 1700000000);
  EXPECT_FALSE(reloaded.Has("gone"));
  // The preferences file is expected to be readable and writable by its owner only.
  EXPECT_EQ(Mode(file), 0600u);
  // Only the file itself is left: no temporary files from the writes.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(UserDefaults, MissingOrMistypedKeysReadAsTheCallersDefault) {
  // With no file behind it, reads fall back to the caller's defaults and Synchronize reports
  // failure.
  UserDefaults defaults;  // not backed by a file
  EXPECT_TRUE(defaults.GetBool(Key::kAlarmVibration, true));
  EXPECT_FALSE(defaults.GetBool(Key::kAlarmVibration, false));
  EXPECT_EQ(defaults.GetString(Key::kOldDeviceToken, "none"), "none");
  EXPECT_FALSE(defaults.FindString(Key::kOldDeviceToken));
  EXPECT_TRUE(defaults.GetDictionary("x").is_object());
  EXPECT_TRUE(defaults.GetDictionary("x").empty());

  defaults.SetString("text", "YES");
  // A string is no boolean even when it reads YES, so each of these reads returns the default it
  // was given.
  EXPECT_TRUE(defaults.GetBool("text", true));
  EXPECT_FALSE(defaults.GetBool("text", false));
  EXPECT_EQ(defaults.GetInteger("text", -1), -1);
  // Booleans and numbers read as each other.
  defaults.SetBool("flag", true);
  defaults.SetInteger("zero", 0);
  EXPECT_EQ(defaults.GetInteger("flag"), 1);
  // The stored integer 0 reads as false, overriding the default of true; a boolean is no string,
  // so the string read returns "d".
  EXPECT_FALSE(defaults.GetBool("zero", true));
  EXPECT_EQ(defaults.GetString("flag", "d"), "d");
  defaults.SetDictionary("not-a-dictionary", json::array({1, 2}));
  // A non-object handed to SetDictionary is refused rather than stored, so the key stays absent.
  EXPECT_FALSE(defaults.Has("not-a-dictionary"));
  EXPECT_FALSE(defaults.Synchronize());  // nowhere to write
}

TEST(UserDefaults, UnreadableFileIsSetAsideNotLost) {
  TempDir dir;
  const fs::path file = dir.path() / "defaults.json";
  // The unparsable text goes to disk through the file helper before Open ever sees it.
  ASSERT_TRUE(qvt::WriteFileAtomically(file, std::string_view("{not json")));
  UserDefaults defaults;
  // Open fails on unparsable text and starts empty, while the original bytes are kept beside the
  // file under a .bad suffix.
  EXPECT_FALSE(defaults.Open(file));
  EXPECT_FALSE(defaults.Has("anything"));
  EXPECT_EQ(qvt::ReadTextFile(dir.path() / "defaults.json.bad").value_or(""), "{not json");
  defaults.SetBool("fresh", true);
  // The next write recreates the file at its original path, and a fresh instance reads the new
  // value from it.
  EXPECT_TRUE(UserDefaults(file).GetBool("fresh"));
}

// A top object whose member "a" holds arrays nested so that the file is
// `levels` deep in all.
std::string NestedFile(int levels) {
  // For example, levels 3 gives {"a":[[]]}: the top object plus two arrays.
  return "{\"a\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

json NestedValue(int levels) {
  json value = json::array();
  // Starts from one empty array and wraps it levels - 1 more times, so the result is levels deep;
  // levels 2 gives [[]].
  for (int i = 1; i < levels; ++i) value = json::array({value});
  return value;
}

// Nesting beyond the limit would make copies and writes recurse without
// bound (a crash) and the indented file grow with the square of the depth.
TEST(UserDefaults, FilesNestedTooDeepAreSetAsideAndDeepDictionariesRefused) {
  TempDir dir;
  const fs::path file = dir.path() / "defaults.json";
  struct Case {
    int levels;
    bool opens;
  };
  // Exactly at the limit the file opens, one level past it is refused, and a huge depth must be
  // refused without deep recursion.
  for (const Case c : {Case{UserDefaults::kMaxNesting, true}, Case{UserDefaults::kMaxNesting + 1, false},
                       Case{500000, false}}) {
    SCOPED_TRACE(c.levels);
    const std::string text = NestedFile(c.levels);
    ASSERT_TRUE(qvt::WriteFileAtomically(file, text));
    UserDefaults defaults;
    EXPECT_EQ(defaults.Open(file), c.opens);
    EXPECT_EQ(defaults.Has("a"), c.opens);
    if (!c.opens) {
      // The set-aside copy must hold the whole original text, compared here by size.
      EXPECT_EQ(qvt::ReadTextFile(file.string() + ".bad").value_or("").size(), text.size());
    }
    defaults.SetBool("fresh", true);
    UserDefaults reloaded(file);
    EXPECT_TRUE(reloaded.GetBool("fresh"));
    // Whatever Open kept, the nested value or nothing, must equal what survived the rewrite of the
    // file.
    EXPECT_EQ(reloaded.GetValue("a"), defaults.GetValue("a"));
    // The rewritten file stays small, so refused deep text is not carried into it.
    EXPECT_LT(qvt::FileSize(file), 8192u);
  }

  UserDefaults defaults(file);
  // The top object and the stored dictionary add two levels, so a value kMaxNesting - 2 deep
  // brings the file exactly to the limit; one level more is refused.
  defaults.SetDictionary("deepest", {{"a", NestedValue(UserDefaults::kMaxNesting - 2)}});
  defaults.SetDictionary("too deep", {{"a", NestedValue(UserDefaults::kMaxNesting - 1)}});
  EXPECT_TRUE(defaults.Has("deepest"));
  EXPECT_FALSE(defaults.Has("too deep"));
  EXPECT_TRUE(UserDefaults(file).Has("deepest"));
}

// Four threads each write 25 distinct keys into one instance while also reading; after the
// instance is destroyed, a reload must find all 100 keys.
TEST(UserDefaults, ConcurrentWritersLoseNothing) {
  TempDir dir;
  const fs::path file = dir.path() / "defaults.json";
  {
    UserDefaults defaults(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 25; ++i) {
          defaults.SetInteger("k" + std::to_string(t) + "_" + std::to_string(i), i);
          (void)defaults.GetInteger("k0_0");
        }
      });
    }
    for (auto& t : threads) t.join();
  }
  UserDefaults reloaded(file);
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 25; ++i) {
      ASSERT_EQ(reloaded.GetInteger("k" + std::to_string(t) + "_" + std::to_string(i), -1), i);
    }
  }
}

TEST(Keychain, KeepsTheSecretInAPrivateFileAcrossReloads) {
  TempDir dir;
  const fs::path file = dir.path() / "Keychain" / "keychain.json";
  const std::string service = "org.example.qvt";
  {
    qvt::Keychain keychain(file);
    // A missing entry reads as an empty optional, not as an empty string.
    EXPECT_FALSE(keychain.Password(service, "defaultUser"));
    ASSERT_TRUE(keychain.SetPassword(service, "defaultUser", "0123456789abcdef0123456789abcdef"));
    ASSERT_TRUE(keychain.SetPassword(service, "other", "x"));
  }
  EXPECT_EQ(Mode(file), 0600u);
  // The keychain file and the folder made for it are expected to be private to the owner.
  EXPECT_EQ(Mode(file.parent_path()), 0700u);
  qvt::Keychain reloaded(file);
  EXPECT_EQ(reloaded.Password(service, "defaultUser").value_or(""), "0123456789abcdef0123456789abcdef");
  // Entries are keyed by service and account together, so the same account under another service
  // is absent.
  EXPECT_FALSE(reloaded.Password("another.service", "defaultUser"));
  EXPECT_TRUE(reloaded.DeletePassword(service, "other"));
  // Fresh instances show that the deletion was persisted and removed only the named account.
  EXPECT_FALSE(qvt::Keychain(file).Password(service, "other"));
  EXPECT_TRUE(qvt::Keychain(file).Password(service, "defaultUser"));
}

TEST(Files, AtomicWriteSizeAndRemoval) {
  TempDir dir;
  const fs::path file = dir.path() / "a" / "b" / "data.bin";
  // A file that does not exist reports size 0 rather than an error.
  EXPECT_EQ(qvt::FileSize(file), 0u);
  ASSERT_TRUE(qvt::CreateFolder(file.parent_path()));
  const std::vector<uint8_t> bytes(1000, 0x5A);
  ASSERT_TRUE(qvt::WriteFileAtomically(file, bytes));
  // Overwriting with shorter content must leave exactly the new 5 bytes, with no tail of the old
  // 1000.
  ASSERT_TRUE(qvt::WriteFileAtomically(file, std::string_view("short")));
  EXPECT_EQ(qvt::FileSize(file), 5u);
  EXPECT_EQ(qvt::ReadTextFile(file).value_or(""), "short");
  // FolderSize sums the files beneath the folder; data.bin is the only one, so the total is 5.
  EXPECT_EQ(qvt::FolderSize(dir.path()), 5u);
  EXPECT_EQ(qvt::FileSize(file.parent_path()), 0u);  // a folder is no file

  std::error_code ec;
  // The write does not create missing parent folders and reports why through the optional error
  // code.
  EXPECT_FALSE(qvt::WriteFileAtomically(dir.path() / "missing" / "x", std::string_view("x"), &ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);

  EXPECT_TRUE(qvt::RemoveItem(dir.path() / "a"));
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
  EXPECT_TRUE(qvt::RemoveItem(dir.path() / "a"));  // nothing there: still true
}

TEST(Files, SkipBackupMarkNeedsAnExistingItem) {
  TempDir dir;
  const fs::path day = dir.path() / "7" / "2024-05-01";
  std::error_code ec;
  // Marking an item that does not exist fails with no_such_file_or_directory.
  EXPECT_FALSE(qvt::SetExcludedFromBackup(day, &ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(qvt::IsExcludedFromBackup(day));
  ASSERT_TRUE(qvt::CreateFolder(day));
  EXPECT_FALSE(qvt::IsExcludedFromBackup(day));
  EXPECT_TRUE(qvt::SetExcludedFromBackup(day));
  EXPECT_TRUE(qvt::IsExcludedFromBackup(day));
  // The mark belongs to the item alone, not to its parent folder.
  EXPECT_FALSE(qvt::IsExcludedFromBackup(day.parent_path()));
}

TEST(AppPaths, DocumentsFolderCanPointAnywhere) {
  TempDir dir;
  // A documents override holds only until SetHome; after that Documents, Library/Caches and the
  // keychain's folder two levels under Library all derive from the home.
  qvt::AppPaths::SetDocuments(dir.path() / "docs");
  EXPECT_EQ(qvt::AppPaths::Documents(), dir.path() / "docs");
  qvt::AppPaths::SetHome(dir.path());
  EXPECT_EQ(qvt::AppPaths::Documents(), dir.path() / "Documents");
  EXPECT_EQ(qvt::AppPaths::Caches(), dir.path() / "Library" / "Caches");
  EXPECT_EQ(qvt::Keychain::DefaultFile().parent_path().parent_path(), dir.path() / "Library");
}

}  // namespace
