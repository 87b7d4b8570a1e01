// The quick-connect URLs of tarn-cli (and of the window's command line):
// what each part becomes, and the URLs that must never reach a server.
#include "client/cli/quick_url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace tarn::cli {
namespace {

using ::testing::HasSubstr;

TEST(QuickUrl, PartsAreDecodedAndDefaulted) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* user;
    const char* password;
    bool hasPassword;
    const char* host;
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"ftp://ftp.example.org", "ftp", "", "", false, "ftp.example.org", 21, ""},
      {"ftp://ftp.example.org/", "ftp", "", "", false, "ftp.example.org", 21, ""},
      {"FTP://127.0.0.1:2121/pub", "ftp", "", "", false, "127.0.0.1", 2121, "/pub"},
      {"ftpes://ops@localhost/in/", "ftpes", "ops", "", false, "localhost", 21, "/in/"},
      // An empty password is still a password given.
      {"ftp://ops:@localhost", "ftp", "ops", "", true, "localhost", 21, ""},
      // Escapes in every part; the last "@" ends the user part.
      {"ftp://o%40ps:s%3Acr%2Fet@localhost/a%20folder/x", "ftp", "o@ps", "s:cr/et", true, "localhost", 21,
       "/a folder/x"},
      {"ftp://a@b@127.0.0.1/", "ftp", "a@b", "", false, "127.0.0.1", 21, ""},
      {"ftp://127.0.0.1:65535", "ftp", "", "", false, "127.0.0.1", 65535, ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.url);
    QuickUrl u;
    std::string error;
    ASSERT_TRUE(ParseQuickUrl(tc.url, &u, &error)) << error;
    EXPECT_EQ(u.scheme, tc.scheme);
    EXPECT_EQ(u.user, tc.user);
    EXPECT_EQ(u.password, tc.password);
    EXPECT_EQ(u.hasPassword, tc.hasPassword);
    EXPECT_EQ(u.host, tc.host);
    EXPECT_EQ(u.port, tc.port);
    EXPECT_EQ(u.path, tc.path);
  }
}

// A decoded line break or NUL would become a second command on the control
// connection; the rest would connect somewhere unintended.
TEST(QuickUrl, UnusableUrlsAreRefusedWithTheirReason) {
  struct Case {
    std::string url;
    const char* why;
  };
  const Case cases[] = {
      {"localhost/pub", "not a URL"},
      {"sftp://localhost/", "unsupported URL scheme \"sftp\""},
      {"ftp:///pub", "no host"},
      {"ftp://user@/pub", "no host"},
      {"ftp://localhost:/", "bad port"},
      {"ftp://localhost:0/", "bad port"},
      {"ftp://localhost:65536/", "bad port"},
      {"ftp://localhost:21x/", "bad port"},
      {"ftp://us%0d%0aer@localhost/", "line break"},
      {"ftp://user:pw%0AQUIT@localhost/", "line break"},
      {"ftp://localhost/%0aDELE%20x", "line break"},
      {"ftp://localhost/a%00b", "NUL"},
      {"ftp://localhost/%zz", "percent escape"},
      {"ftp://localhost/50%", "percent escape"},
      {"ftp://localhost/%4", "percent escape"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.url);
    QuickUrl u;
    std::string error;
    EXPECT_FALSE(ParseQuickUrl(tc.url, &u, &error));
    EXPECT_THAT(error, HasSubstr(tc.why));
  }
}

}  // namespace
}  // namespace tarn::cli
