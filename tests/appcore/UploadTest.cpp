/*
 * Checks how a typed upload address is turned into a protocol, the URL for libcurl, the text shown
 * in messages and the folder path, and which addresses are refused. ReadUploadSettings takes the
 * address it is given and falls back to the stored upload_url setting when that is empty. Each
 * test therefore points the configuration directory at its own temporary folder, so that no
 * setting from outside can answer.
 */
#include "app/core/Upload.h"

#include "app/core/ConfigDir.h"
#include "app/core/Settings.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velquin;

namespace {

class UploadAddress : public ::testing::Test {
protected:
    void SetUp() override { SetConfigDirectory(dir.path()); }
    // Runs before the fixture's members are destroyed, so the setting is reset while the folder
    // still exists.
    void TearDown() override { SetConfigDirectory({}); }
    test::TempDir dir;
};

// What libcurl is given for each way of writing the folder, and what
// messages show.
TEST_F(UploadAddress, EachSchemeGoesToItsProtocolAndTheFolderEndsWithASlash) {
    struct Case {
        const char* typed;
        TUploadProtocol protocol;
        // Bytes outside ASCII are converted to UTF-8 and percent-encoded here: \xE4 becomes
        // %c3%a4, and a blank becomes %20.
        const char* url;
        const char* display;
        // The decoded folder: %20 is a blank again. A path below "~" loses that prefix and its
        // leading slash, which makes it relative.
        const char* path;
    } cases[] = {
        // TLS from the first byte on 990 only; elsewhere AUTH TLS, as most servers offer.
        {"ftps://h/a", TUploadProtocol::Ftps, "ftps://h/a/", "ftps://h/a/", "/a/"},
        {"ftps://h:990/a/", TUploadProtocol::Ftps, "ftps://h:990/a/", "ftps://h:990/a/", "/a/"},
        {"FTPS://h:2121/a/", TUploadProtocol::Ftps, "ftp://h:2121/a/", "ftps://h:2121/a/", "/a/"},
        {"ftpes://h/", TUploadProtocol::Ftps, "ftp://h/", "ftpes://h/", "/"},
        {"ftp://h", TUploadProtocol::Ftps, "ftp://h/", "ftp://h/", "/"},
        // The user name stays for libcurl, not in messages; "~" is the home folder.
        {"sftp://anna@h:2222/~/Berichte M\xE4rz", TUploadProtocol::Sftp,
         "sftp://anna@h:2222/~/Berichte%20M%c3%a4rz/", "sftp://h:2222/~/Berichte%20M%c3%a4rz/",
         "Berichte M\xC3\xA4rz/"},
        {"sftp://h/srv/a%20b/", TUploadProtocol::Sftp, "sftp://h/srv/a%20b/", "sftp://h/srv/a%20b/",
         "/srv/a b/"},
        {"davs://h/dav", TUploadProtocol::WebDav, "https://h/dav/", "davs://h/dav/", "/dav/"},
        {"https://h:8443/remote.php/dav/files/anna/", TUploadProtocol::WebDav,
         "https://h:8443/remote.php/dav/files/anna/", "https://h:8443/remote.php/dav/files/anna/",
         "/remote.php/dav/files/anna/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<TUploadSettings> s = ReadUploadSettings(c.typed);
        // Must stop the test on failure, since the lines below dereference the optional.
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->Protocol, c.protocol);
        EXPECT_EQ(s->Url, c.url);
        EXPECT_EQ(s->Display, c.display);
        EXPECT_EQ(s->Path, c.path);
    }
    // Nothing is stored yet, so an empty address yields no settings; after WriteSetting the same
    // call finds the stored one.
    EXPECT_FALSE(ReadUploadSettings("").has_value());
    WriteSetting(SettingsKey, "upload_url", "sftp://h/x/");
    EXPECT_EQ(ReadUploadSettings("")->Url, "sftp://h/x/");
    EXPECT_EQ(ReadUploadSettings("https://h/y/")->Url, "https://h/y/"); // the option wins
}

TEST_F(UploadAddress, AddressesThatCannotBeUsedAreRefusedWithTheReason) {
    // Each second text is only a fragment that the message must contain.
    const std::pair<const char*, const char*> refused[] = {
        {"http://h/dav/", "\"http://h/dav/\" ist keine Upload-Adresse: unverschl\xFCsselt; "
                          "https:// verwenden"},
        {"smb://h/share/", "das Protokoll smb:// wird nicht unterst\xFCtzt"},
        {"h/ordner/", "erwartet wird sftp://host/ordner/"},
        {"sftp://anna:geheim@h/",
         "--upload: das Kennwort geh\xF6rt in die Einstellung upload_pass"},
        {"https://h/dav/?x=1", "die Adresse eines Ordners hat kein ? und kein #"},
    };
    for (const auto& [typed, message] : refused) {
        try {
            ReadUploadSettings(typed);
            ADD_FAILURE() << typed << " was taken";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
            // The password typed in the fourth address must not be repeated in the message.
            EXPECT_EQ(std::string(e.what()).find("geheim"), std::string::npos) << e.what();
        }
    }
}

} // namespace
