/*
 * Checks how settings are stored and how they reach the clients. The SettingsStore tests write and
 * read settings.ini in a temporary configuration folder and cover sealing, the key file, file
 * modes and refused values. The tests between and after them look at core dump protection and at
 * the order in which the configuration folder is chosen. The ApplySettings tests need no file: a
 * Values object plays the store, hands out texts by name and records what was asked, while
 * ApplySettings fills a TClientSettings from it.
 */
#include "app/core/Settings.h"

#include "app/core/ClientSettings.h"
#include "app/core/ConfigDir.h"
#include "app/core/Secrets.h"
#include "app/core/SettingsDialog.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velquin;
using velquin::test::ReadFile;
using velquin::test::TempDir;
using velquin::test::WriteFile;

namespace {

// The dialog's nineteen, in their order.
std::vector<std::string> DialogNames() {
    std::vector<std::string> names;
    for (const TSettingRow& row : SettingTable())
        if (row.Field == TSettingField::Always) names.emplace_back(row.Name);
    return names;
}

// Points the configuration at a folder that does not exist yet. Tests therefore start without
// settings or key, and the first write has to make the folder.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override { SetConfigDirectory(dir.path() / "config"); }
    void TearDown() override { SetConfigDirectory({}); }

    // Reads the text as it stands in the file, past ReadSetting, so a sealed password comes back
    // sealed.
    std::string Raw(std::string_view name) const {
        return TIniFile(SettingsFile().string()).ReadString(SettingsKey, name);
    }
    // The mask drops the file type and keeps the permission bits together with setuid, setgid and
    // sticky: a regular file with st_mode 0100600 gives 0600.
    static unsigned Mode(const std::filesystem::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }

    TempDir dir;
};

TEST_F(SettingsStore, MissingValuesReadAsEmptyWithoutAnyFile) {
    for (const TSettingRow& row : SettingTable())
        EXPECT_EQ(ReadSetting(SettingsKey, row.Name), "");
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

TEST_F(SettingsStore, PasswordsAreStoredSealedAndReadInClear) {
    WriteSetting(SettingsKey, "web_host", "db.example.org");
    // Blank, quote, hash sign, backslash and three bytes above 0x7F must come back unchanged, so
    // the text must not be trimmed, cut or converted on its way through the file.
    WriteSetting(SettingsKey, "web_pass", "Geheim \"#\\ \xE4\xF6\xFC");
    WriteSetting(SettingsKey, "ftp_pass", "ftp-pw");
    WriteSetting(SettingsKey, "web_secret", "gw-secret");
    EXPECT_EQ(Raw("web_host"), "db.example.org");
    EXPECT_TRUE(Raw("web_secret").starts_with("sealed:v1:"));
    EXPECT_EQ(ReadSetting(SettingsKey, "web_secret"), "gw-secret");
    EXPECT_TRUE(Raw("web_pass").starts_with("sealed:v1:"));
    // Searches the whole file, which would also find a clear copy left under another key or in a
    // comment.
    EXPECT_EQ(ReadFile(SettingsFile()).find("Geheim"), std::string::npos);
    EXPECT_EQ(ReadFile(SettingsFile()).find("ftp-pw"), std::string::npos);
    EXPECT_EQ(ReadSetting(SettingsKey, "web_pass"), "Geheim \"#\\ \xE4\xF6\xFC");
    EXPECT_EQ(ReadSetting(SettingsKey, "ftp_pass"), "ftp-pw");
    // A fresh nonce each time: the same password never seals the same way twice.
    std::string first = Raw("ftp_pass");
    WriteSetting(SettingsKey, "ftp_pass", "ftp-pw");
    EXPECT_NE(Raw("ftp_pass"), first);
}

TEST_F(SettingsStore, AClearPasswordFromAnEarlierReleaseIsReadAndSealedByTheNextSave) {
    std::filesystem::create_directories(ConfigDirectory());
    // Written by hand because WriteSetting would seal the password at once. The folder has to be
    // made first, as nothing has been saved yet.
    WriteFile(SettingsFile(), "[SOFTWARE\\Velquin]\r\nweb_proxy_pass=alt-klar\r\n");
    EXPECT_EQ(ReadSetting(SettingsKey, "web_proxy_pass"), "alt-klar");
    // Saving the unchanged text is enough to seal it; the password itself stays the same.
    WriteSetting(SettingsKey, "web_proxy_pass", ReadSetting(SettingsKey, "web_proxy_pass"));
    EXPECT_TRUE(Raw("web_proxy_pass").starts_with("sealed:v1:"));
    EXPECT_EQ(ReadSetting(SettingsKey, "web_proxy_pass"), "alt-klar");
}

TEST_F(SettingsStore, FilesArePrivateAndTheValuesKeepTheSaveOrder) {
    // Passwords are among these names, so the loop also makes the key file whose mode is checked
    // below. The text "x" is accepted even for the ports, since WriteSetting does not check these
    // values against their kind.
    for (const std::string& name : DialogNames())
        WriteSetting(SettingsKey, name, "x");
    EXPECT_EQ(Mode(ConfigDirectory()), 0700u);
    EXPECT_EQ(Mode(SettingsFile()), 0600u);
    EXPECT_EQ(Mode(SecretKeyFile()), 0600u);
    std::vector<std::string> keys = TIniFile(SettingsFile().string()).ReadSection(SettingsKey);
    EXPECT_EQ(keys, DialogNames());
}

TEST_F(SettingsStore, ASealedValueTheKeyCannotOpenFailsWithoutShowingIt) {
    WriteSetting(SettingsKey, "ftp_proxy_pass", "pw-1");
    // Kept so that the same sealed text can be put back once its key is gone.
    const std::string sealed = Raw("ftp_proxy_pass");
    // Another key, as if the file had been copied from another machine.
    std::filesystem::remove(SecretKeyFile());
    // While a sealed value without its key remains, writing a password is refused. Resetting
    // clears it, and the next password written then makes a new key.
    ResetPasswords(SettingsKey);
    WriteSetting(SettingsKey, "web_pass", "pw-2");
    // Goes in raw, past WriteSetting, so the file now holds one value sealed with the old key
    // beside web_pass, sealed with the new one.
    TIniFile(SettingsFile().string()).WriteString(SettingsKey, "ftp_proxy_pass", sealed);
    try {
        ReadSetting(SettingsKey, "ftp_proxy_pass");
        FAIL() << "no error";
    } catch (const Error& e) {
        std::string message = e.what();
        // The message has to name the setting, so the user knows which one to enter again, but
        // must not contain the password.
        EXPECT_NE(message.find("ftp_proxy_pass"), std::string::npos) << message;
        EXPECT_EQ(message.find("pw-1"), std::string::npos) << message;
    }
    // One value that cannot be opened does not keep the others from being read.
    EXPECT_EQ(ReadSetting(SettingsKey, "web_pass"), "pw-2");
}

TEST_F(SettingsStore, ABrokenSealedValueGivesTheUsualMessage) {
    WriteSetting(SettingsKey, "ftp_pass", "pw"); // makes the key
    // Ranges from nothing behind the prefix, through very short texts and unusual characters, to a
    // longer text. Each must end in an Error that names the setting and not in a crash or an empty
    // password.
    for (const char* broken : {"sealed:v1:", "sealed:v1:A", "sealed:v1:AAAA", "sealed:v1:!!!!",
                               "sealed:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                               "AAAAAAAAA="}) {
        TIniFile(SettingsFile().string()).WriteString(SettingsKey, "web_pass", broken);
        try {
            ReadSetting(SettingsKey, "web_pass");
            ADD_FAILURE() << broken;
        } catch (const Error& e) {
            const std::string message = e.what();
            // Which of the two messages appears depends on how the value is broken, so either one
            // passes.
            EXPECT_TRUE(message ==
                            "Ein versiegeltes Kennwort kann nicht gelesen werden (web_pass)" ||
                        message == "Ein versiegeltes Kennwort passt nicht zur Schl\xFCsseldatei "
                                   "(web_pass)")
                << broken << ": " << message;
        }
    }
}

// Sealed values without their key: a new key would lose them for good, so
// writing a password is refused until they are reset.
TEST_F(SettingsStore, AMissingKeyIsNeverReplacedSilently) {
    WriteSetting(SettingsKey, "ftp_proxy_pass", "pw-1");
    WriteSetting(SettingsKey, "web_pass", "pw-2");
    std::filesystem::remove(SecretKeyFile());
    // A clear password among the sealed ones, put in raw. It does not depend on the key, and the
    // reset below must leave it alone.
    TIniFile(SettingsFile().string()).WriteString(SettingsKey, "ftp_pass", "alt-klar");
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one initializer list.
    for (auto attempt : {+[] { WriteSetting(SettingsKey, "web_proxy_pass", "neu"); },
                         +[] { ReadSetting(SettingsKey, "web_pass"); }}) {
        try {
            attempt();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), MissingKeyMessage);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(SecretKeyFile()));
    // The refused write left no trace, neither a key file nor a partly stored value.
    EXPECT_EQ(Raw("web_proxy_pass"), "");
    WriteSetting(SettingsKey, "web_host", "h"); // other values can still be saved

    // Returns the names it cleared, so the caller can say which passwords must be entered again.
    // web_pass comes first although ftp_proxy_pass was written first, and ftp_pass is missing
    // because its text is clear.
    EXPECT_EQ(ResetPasswords(SettingsKey),
              (std::vector<std::string>{"web_pass", "ftp_proxy_pass"}));
    EXPECT_EQ(ReadSetting(SettingsKey, "web_pass"), "");
    EXPECT_EQ(ReadSetting(SettingsKey, "ftp_pass"), "alt-klar"); // clear text is still readable
    EXPECT_EQ(ReadSetting(SettingsKey, "web_host"), "h");
    // No sealed value depends on the lost key any more, so this write may make a new one.
    WriteSetting(SettingsKey, "web_pass", "pw-3");
    EXPECT_EQ(ReadSetting(SettingsKey, "web_pass"), "pw-3");
    // A reset clears sealed passwords even when their key is present. The names from the first
    // reset do not come up again, as they hold nothing sealed now.
    EXPECT_TRUE(ResetPasswords(SettingsKey) == std::vector<std::string>{"web_pass"});
}

TEST_F(SettingsStore, AFolderAndKeyOpenToOthersAreNarrowedAtTheNextWrite) {
    // The first write makes the folder and the key file, which are then opened to others on
    // purpose.
    WriteSetting(SettingsKey, "web_pass", "pw");
    ::chmod(ConfigDirectory().c_str(), 0755);
    ::chmod(SecretKeyFile().c_str(), 0644);
    testing::internal::CaptureStderr();
    // web_host is no password, so this write seals nothing and still has to narrow the key file as
    // well as the folder.
    WriteSetting(SettingsKey, "web_host", "h");
    const std::string notes = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Mode(ConfigDirectory()), 0700u);
    EXPECT_EQ(Mode(SecretKeyFile()), 0600u);
    // The note gives the old and the new mode, so the user learns that the files had been open to
    // others until now.
    EXPECT_NE(notes.find(ConfigDirectory().string() + " waren 0755 und sind nun 0700"),
              std::string::npos)
        << notes;
    EXPECT_NE(notes.find(SecretKeyFile().string() + " waren 0644 und sind nun 0600"),
              std::string::npos)
        << notes;
    testing::internal::CaptureStderr();
    WriteSetting(SettingsKey, "web_host", "h2");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // a private folder gets no note
}

TEST(SecretsInMemory, TheProcessCannotBeDumpedOrTraced) {
    // Done in a child process because the change sticks: without privileges a hard limit once
    // lowered cannot be raised again, and the test process would have to run on with it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KeepSecretsOutOfCoreDumps();
        // The child answers through its exit code, 0 when the dumpable flag and both core limits
        // are 0. It leaves by _exit, so the exit handlers and buffers copied from the parent do
        // not run or get flushed a second time.
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        ::_exit(::prctl(PR_GET_DUMPABLE) == 0 && core.rlim_cur == 0 && core.rlim_max == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFEXITED comes first because the exit code means nothing when a signal ended the child.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A line break would start another line of settings.ini, that is another
// setting; NUL would cut the value. Whatever stores a value refuses them and
// leaves the file as it was; the dialog before it writes any of its values.
TEST_F(SettingsStore, ValuesWithLineBreaksOrNulAreNeverStored) {
    // Gives the file a known content that each refused write can be compared with.
    WriteSetting(SettingsKey, "web_host", "h");
    const std::string before = ReadFile(SettingsFile());
    // The last value needs its explicit length of 3. Built from the literal alone, the string
    // would end at the NUL and be a harmless "h".
    const std::string values[] = {"h\r\nweb_pass=klar", "h\nftp_user=x", "h\rx",
                                  std::string("h\0x", 3)};
    for (const std::string& value : values) {
        EXPECT_THROW(WriteSetting(SettingsKey, "web_host", value), Error);
        // A password is refused just the same, although its text would be sealed before it reaches
        // the file.
        EXPECT_THROW(WriteSetting(SettingsKey, "web_pass", value), Error);
        EXPECT_THROW(CheckedSettingText(*FindSetting("smtp_from"), value), Error);
        // Read anew in each round, so the fields hold what is stored and ftp_path is the one bad
        // value. Fields that come before it must not have been written when it is refused.
        TSettingsDialogValues dialog = ReadSettingsDialogValues();
        dialog.Texts["ftp_path"] = value; // after web_host and web_pass
        EXPECT_THROW(WriteSettingsDialogValues(dialog), Error);
        EXPECT_EQ(ReadFile(SettingsFile()), before);
    }
}

TEST_F(SettingsStore, ARefusedSaveIsReported) {
    // A plain file takes the place where the folder would have to be made.
    WriteFile(dir.path() / "config", "a file, not a folder");
    EXPECT_THROW(WriteSetting(SettingsKey, "web_host", "x"), Error);
}

TEST(ConfigDirectory, FollowsTheOverrideThenTheEnvironment) {
    const char* saved[3] = {std::getenv("VELQUIN_HOME"), std::getenv("XDG_CONFIG_HOME"),
                            std::getenv("HOME")};
    // getenv returns pointers into the environment, which the setenv calls below may change, so
    // the texts are copied first. Afterwards saved only serves to tell a variable that was unset
    // from one that was empty.
    const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "",
                                 saved[2] ? saved[2] : ""};
    ::setenv("HOME", "/h", 1);
    ::unsetenv("VELQUIN_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    // The sources are added from the weakest to the strongest while the weaker ones stay set, so
    // each check also shows which one wins. HOME gets "/.config/velquin" appended and
    // XDG_CONFIG_HOME "/velquin", whereas VELQUIN_HOME and the override are taken as they are.
    EXPECT_EQ(ConfigDirectory(), "/h/.config/velquin");
    ::setenv("XDG_CONFIG_HOME", "/x", 1);
    EXPECT_EQ(ConfigDirectory(), "/x/velquin");
    ::setenv("VELQUIN_HOME", "/v", 1);
    EXPECT_EQ(ConfigDirectory(), "/v");
    SetConfigDirectory("/c");
    EXPECT_EQ(ConfigDirectory(), "/c");
    SetConfigDirectory({});
    const char* names[3] = {"VELQUIN_HOME", "XDG_CONFIG_HOME", "HOME"};
    for (int i = 0; i < 3; ++i) {
        // A variable that was not set is removed again; setting it to an empty text would not be
        // the same state.
        if (saved[i])
            ::setenv(names[i], keep[i].c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
}

// --- applying the values to the clients ------------------------------------

struct Values {
    // The transparent std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, std::string, std::less<>> map;
    // Names in the order they were asked for, which shows both the reading order and the point at
    // which ApplySettings stopped.
    std::vector<std::string> asked;
    // The reader keeps a pointer to this object, which must therefore outlive it. A name without
    // an entry gives an empty text, just as ReadSetting does for a missing value.
    TSettingReader Reader() {
        return [this](std::string_view name) {
            asked.emplace_back(name);
            auto it = map.find(name);
            return it == map.end() ? std::string() : it->second;
        };
    }
};

TEST(ApplySettings, NothingStoredLeavesTheInitialValuesButSwitchesBasicAuthenticationOn) {
    Values v;
    TClientSettings c;
    ApplySettings(c, v.Reader());
    EXPECT_EQ(c.Http.ProxyPort, 0);
    // A missing web_proxy_auth counts as yes, the same reading the dialog uses for its check box.
    EXPECT_TRUE(c.Http.BasicAuthentication);
    EXPECT_EQ(c.Ftp.ProxyType, fpcmNone);
    EXPECT_EQ(c.Ftp.ProxyPort, 0);
    EXPECT_EQ(c.Ftp.Port, 21);
    EXPECT_EQ(c.Ftp.TransferType, ftASCII);
    EXPECT_EQ(c.Http.ReadTimeout, 600);
    EXPECT_EQ(c.Http.ConnectTimeout, 30);
    EXPECT_EQ(c.Ftp.Timeout, 60);
    EXPECT_EQ(c.Gateway.Method, "POST");
    EXPECT_EQ(c.Gateway.Secret, "");
    // 4 times 2^30 is 4294967296 bytes, or 4 GiB. The shift is done in 64 bits because the result
    // does not fit a 32-bit int.
    EXPECT_EQ(c.Ftp.MaxBytes, std::int64_t{4} << 30);
    EXPECT_EQ(c.Ftp.TotalTimeout, 0);
    EXPECT_EQ(c.Gateway.Transfer, TResultTransfer::Ftp);
    // Read in the order of the table, then the time limits, then the gateway
    // request's settings, then the download's limits and way.
    std::vector<std::string> order = DialogNames();
    for (std::string_view name :
         {SettingWebTimeout, SettingFtpTimeout, SettingWebMethod, SettingWebSecret,
          SettingFtpMaxBytes, SettingFtpTotalTimeout, SettingResultTransfer})
        order.emplace_back(name);
    EXPECT_EQ(v.asked, order);
}

TEST(ApplySettings, SetsEveryValueIntoItsClient) {
    Values v;
    v.map = {{"web_server_path", "http://shop/velquin/"},
             {"web_host", "h"},
             {"web_username", "u"},
             {"web_pass", "p"},
             {"web_database", "d"},
             {"web_proxy_pass", "pp"},
             {"web_proxy_user", "pu"},
             {"web_proxy_server", "proxy"},
             {"web_proxy_port", "8080"},
             {"web_proxy_auth", "0"},
             {"ftp_path", "/velquin"},
             {"ftp_server", "ftp"},
             {"ftp_user", "fu"},
             {"ftp_pass", "fp"},
             {"ftp_proxy_server", "fproxy"},
             {"ftp_proxy_user", "fpu"},
             {"ftp_proxy_pass", "fpp"},
             {"ftp_proxy_port", "2121"},
             {"ftp_proxy_type", "3"},
             {"web_timeout", "45"},
             {"ftp_timeout", "0"},
             {"web_method", "GET"},
             {"web_secret", "s3"},
             {"ftp_max_bytes", "8589934592"},
             {"ftp_total_timeout", "30"},
             {"result_transfer", "http"}};
    TClientSettings c;
    ApplySettings(c, v.Reader());
    EXPECT_EQ(c.Gateway.ServerPath, "http://shop/velquin/");
    // Joining fields with different values checks them together: "h", "u", "p" and "d" must give
    // "hupd", and two swapped fields would change the order of the letters.
    EXPECT_EQ(c.Gateway.Host + c.Gateway.Username + c.Gateway.Password + c.Gateway.Database,
              "hupd");
    EXPECT_EQ(c.Gateway.Method + c.Gateway.Secret, "GETs3");
    EXPECT_EQ(c.Http.ProxyPassword + c.Http.ProxyUsername + c.Http.ProxyServer, "pppuproxy");
    EXPECT_EQ(c.Http.ProxyPort, 8080);
    EXPECT_FALSE(c.Http.BasicAuthentication);
    EXPECT_EQ(c.FtpPath, "/velquin");
    EXPECT_EQ(c.Ftp.Host + c.Ftp.Username + c.Ftp.Password, "ftpfufp");
    EXPECT_EQ(c.Ftp.ProxyHost + c.Ftp.ProxyUsername + c.Ftp.ProxyPassword, "fproxyfpufpp");
    EXPECT_EQ(c.Ftp.ProxyPort, 2121);
    EXPECT_EQ(c.Ftp.ProxyType, fpcmSite);
    EXPECT_EQ(c.Http.ReadTimeout, 45);
    // A stored "0" is kept as 0 and not taken for a missing value, which would give 60.
    EXPECT_EQ(c.Ftp.Timeout, 0);
    // 2^33, which does not fit into 32 bits, so the limit has to be read as a 64-bit number.
    EXPECT_EQ(c.Ftp.MaxBytes, 8589934592);
    EXPECT_EQ(c.Ftp.TotalTimeout, 30);
    EXPECT_EQ(c.Gateway.Transfer, TResultTransfer::Http);

    // A way typed into settings.ini by hand that is none is refused, not taken for FTP.
    v.map["result_transfer"] = "https";
    // The other entries in the map were accepted just before, so the error can come only from the
    // transfer way.
    EXPECT_THROW(ApplySettings(c, v.Reader()), Error);
}

TEST(ApplySettings, ProxyTypeTable) {
    // Just the exact texts "0" to "6" choose a type. Others, even "03" or the name "Site", fall
    // back to fpcmNone without an error, unlike a port that is no number.
    const std::pair<const char*, TIdFtpProxyType> cases[] = {
        {"0", fpcmNone},        {"1", fpcmHttpProxyWithFtp},
        {"2", fpcmOpen},        {"3", fpcmSite},
        {"4", fpcmTransparent}, {"5", fpcmUserPass},
        {"6", fpcmUserSite},    {"-1", fpcmNone},
        {"", fpcmNone},         {"7", fpcmNone},
        {"03", fpcmNone},       {"Site", fpcmNone},
    };
    for (const auto& [stored, type] : cases) {
        Values v;
        v.map = {{"ftp_proxy_type", stored}};
        TClientSettings c;
        ApplySettings(c, v.Reader());
        EXPECT_EQ(c.Ftp.ProxyType, type) << stored;
    }
    EXPECT_EQ(FtpProxyTypeName(fpcmUserSite), "UserSite");
}

TEST(ApplySettings, APortThatIsNoNumberFailsAndLeavesTheRestUnapplied) {
    Values v;
    // The bad port lies between a value read before it and one read after it, so the test can see
    // what happened on either side.
    v.map = {{"web_proxy_server", "proxy"}, {"web_proxy_port", "80a"}, {"ftp_server", "ftp"}};
    TClientSettings c;
    try {
        ApplySettings(c, v.Reader());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "'80a' ist kein g\xFCltiger Integerwert");
    }
    // Values go into the clients one by one as they are read, and nothing is taken back on an
    // error. The proxy server is already set, the port keeps its 0 and the FTP host is never
    // reached, so after an exception the settings are only partly filled.
    EXPECT_EQ(c.Http.ProxyServer, "proxy");
    EXPECT_EQ(c.Http.ProxyPort, 0);
    EXPECT_EQ(c.Ftp.Host, "");
    EXPECT_EQ(v.asked.back(), "web_proxy_port");
}

} // namespace
