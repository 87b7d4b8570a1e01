// tarn's one plain argument: the URLs it opens (user, port, start folder,
// TLS), the schedule files it loads into the queue panel rather than run,
// the forms that stay the unattended run's, and the window doing it: a
// quick connection that logs on as the URL says, a file that shows in the
// queue, a file that is not one leaving the queue as it was.
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "client/session/queue_file.h"
#include "client/shell/client_root.h"
#include "client/shell/open_argument.h"
#include "client/shell/queue_window.h"
#include "tests/shell/recording_dialogs.h"
#include "tests/support/host_personality.h"

using namespace tarn;
using namespace tarn::shell;
using Kind = OpenRequest::Kind;

namespace {

// Records the window's boxes and answers them as an absent person would.
using Answers = tarn::testing::RecordingDialogs;

std::vector<std::string> Args(std::initializer_list<const char*> words) {
  std::vector<std::string> out;
  for (const char* w : words) out.emplace_back(w);
  return out;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

class OpenArgumentTest : public QObject {
  Q_OBJECT
 private slots:
  void urlsBecomeQuickConnections();
  void pathsAndFileUrlsBecomeScheduleFiles();
  void argumentsThatCannotBeOpenedSayWhy();
  void onlyOnePlainArgumentIsARequest();

  void init();
  void cleanup();
  void urlConnectsAsItsUserInItsFolder();
  void ftpesUrlAsksForTls();
  void scheduleFileShowsInTheQueue();
  void fileThatIsNoScheduleLeavesTheQueue();

 private:
  QTemporaryDir* dir_ = nullptr;
  ClientRoot* root_ = nullptr;
  Answers* answers_ = nullptr;
  QueueWindow* queue_ = nullptr;
};

void OpenArgumentTest::urlsBecomeQuickConnections() {
  struct Case {
    const char* arg;
    const char* address;
    const char* port;
    const char* user;
    const char* password;
    bool tls;
  };
  const Case cases[] = {
      {"ftp://ftp.example.org", "ftp.example.org", "21", "", "", false},
      {"ftp://ftp.example.org/", "ftp.example.org", "21", "", "", false},
      {"FTP://ops@ftp.example.org:2121/pub/reports", "ftp.example.org/pub/reports", "2121", "ops", "",
       false},
      {"ftp://ops:s%40cret@10.0.0.5/", "10.0.0.5", "21", "ops", "s@cret", false},
      {"ftp://anonymous@ftp.example.org/pub", "ftp.example.org/pub", "21", "anonymous", "", false},
      {"ftpes://ops@ftp.example.org/", "ftp.example.org", "21", "ops", "", true},
      {"ftps://ops@ftp.example.org:990/in", "ftp.example.org/in", "990", "ops", "", true},
      {"ftp://host/a%20folder/x", "host/a folder/x", "21", "", "", false},
  };
  for (const Case& c : cases) {
    const OpenRequest r = ParseOpenArgument(c.arg, "/home/ops");
    QVERIFY2(r.kind == Kind::kHost, c.arg);
    QCOMPARE(r.host.address, std::string(c.address));
    QCOMPARE(r.host.port, std::string(c.port));
    QCOMPARE(r.host.userName, std::string(c.user));
    QCOMPARE(r.host.password, std::string(c.password));
    QVERIFY2(r.host.tls == c.tls, c.arg);
    QVERIFY2(CheckQuickConnect(r.host).empty(), c.arg);
  }
}

void OpenArgumentTest::pathsAndFileUrlsBecomeScheduleFiles() {
  struct Case {
    const char* arg;
    const char* path;
  };
  const Case cases[] = {
      {"/srv/q/night.tsc", "/srv/q/night.tsc"},
      {"night.tsc", "/home/ops/night.tsc"},
      {"../q/./night.tsc", "/home/q/night.tsc"},
      {"file:///srv/q/night.tsc", "/srv/q/night.tsc"},
      {"file://localhost/srv/q/my%20night.tsc", "/srv/q/my night.tsc"},
      {"my-queue.tsc", "/home/ops/my-queue.tsc"},
      // Not a URL: the scheme would need letters before "://".
      {"1x://y.tsc", "/home/ops/1x:/y.tsc"},
  };
  for (const Case& c : cases) {
    const OpenRequest r = ParseOpenArgument(c.arg, "/home/ops");
    QVERIFY2(r.kind == Kind::kScheduleFile, c.arg);
    QCOMPARE(r.path, std::string(c.path));
  }
}

void OpenArgumentTest::argumentsThatCannotBeOpenedSayWhy() {
  struct Case {
    const char* arg;
    const char* why;  // a part of the message
  };
  const Case cases[] = {
      {"http://www.example.org/", "tarn opens ftp://"},
      {"sftp://host/", "tarn opens ftp://"},
      {"ftp:///pub", "no host"},
      {"ftp://host:99999/", "bad port"},
      {"ftp://host:/", "bad port"},
      {"ftp://us%0d%0aer@host/", "line break"},
      {"ftp://host/%0aDELE%20x", "line break"},
      {"ftp://host/%zz", "percent"},
      {"file://fileserver/srv/q/night.tsc", "another computer"},
      {"file:///srv/%00night.tsc", "not a valid file URL"},
  };
  for (const Case& c : cases) {
    const OpenRequest r = ParseOpenArgument(c.arg, "/home/ops");
    QVERIFY2(r.kind == Kind::kError, c.arg);
    QVERIFY2(r.error.find(c.why) != std::string::npos, (std::string(c.arg) + ": " + r.error).c_str());
  }
}

void OpenArgumentTest::onlyOnePlainArgumentIsARequest() {
  struct Case {
    std::vector<std::string> args;
    Kind kind;
  };
  const Case cases[] = {
      {{}, Kind::kNone},
      // The unattended run's forms.
      {Args({"-/srv/q/night.tsc"}), Kind::kNone},
      {Args({"-/srv/q/night.tsc", "-mail", "-me", "-you"}), Kind::kNone},
      {Args({"/srv/q/night.tsc -mail -me -you"}), Kind::kNone},
      {Args({"night.tsc", "-mail", "-me", "-you"}), Kind::kNone},
      {Args({"-", "/srv/q/night.tsc"}), Kind::kNone},
      {Args({"a.tsc", "b.tsc"}), Kind::kNone},
      {Args({""}), Kind::kNone},
      // A person's.
      {Args({"/srv/q/night.tsc"}), Kind::kScheduleFile},
      {Args({"ftp://host/"}), Kind::kHost},
      {Args({"ftp://host/a -b"}), Kind::kHost},
      {Args({"gopher://host/"}), Kind::kError},
  };
  for (const Case& c : cases) {
    const std::string name = c.args.empty() ? "(none)" : c.args.front();
    QVERIFY2(OpenRequestOf(c.args, "/home/ops").kind == c.kind, name.c_str());
  }
}

void OpenArgumentTest::init() {
  dir_ = new QTemporaryDir;
  qputenv("XDG_RUNTIME_DIR", dir_->path().toUtf8());
  root_ = new ClientRoot;
  answers_ = new Answers;
  ClientOptions o;
  o.configDir = dir_->filePath("config").toStdString();
  o.logDir = "";
  o.pinnedLocale = true;
  std::string error;
  QVERIFY2(root_->Init(o, &error), error.c_str());
  root_->SetDialogs(answers_);
  queue_ = new QueueWindow(root_->store(), root_->ui(), &root_->window());
}

void OpenArgumentTest::cleanup() {
  if (root_ && !root_->window().shutDown()) {
    root_->window().Shutdown(2000);
    QTRY_VERIFY_WITH_TIMEOUT(root_->window().shutDown(), 10000);
  }
  delete root_;
  root_ = nullptr;
  delete answers_;
  delete dir_;
}

void OpenArgumentTest::urlConnectsAsItsUserInItsFolder() {
  testing::PersonalityOptions options;
  options.personality = testing::Personality::kNetWare;
  testing::HostPersonality host(options);
  QVERIFY(host.Start());
  const std::string url = "ftp://USER1:pw@127.0.0.1:" + std::to_string(host.Port()) + "/docs";
  OpenAtStart(root_->window(), root_->ui(), ParseOpenArgument(url, "/"));
  HostSession& s = root_->window().session();
  QTRY_VERIFY_WITH_TIMEOUT(s.conn() == WindowConn::kConnected && !s.listingRunning(), 15000);
  QVERIFY(s.quickConnection());
  const std::vector<std::string> sent = host.Commands();
  QVERIFY(Contains(sent, "USER USER1"));
  QVERIFY(std::any_of(sent.begin(), sent.end(), [](const std::string& line) {
    return line.rfind("CWD ", 0) == 0 && line.find("/docs") != std::string::npos;
  }));
  QVERIFY(!Contains(sent, "AUTH TLS"));
  QVERIFY(answers_->texts.empty());
}

void OpenArgumentTest::ftpesUrlAsksForTls() {
  // The personality speaks no TLS: what counts is that the log-on asks.
  testing::PersonalityOptions options;
  options.personality = testing::Personality::kNetWare;
  testing::HostPersonality host(options);
  QVERIFY(host.Start());
  const std::string url = "ftpes://USER1:pw@127.0.0.1:" + std::to_string(host.Port()) + "/";
  OpenAtStart(root_->window(), root_->ui(), ParseOpenArgument(url, "/"));
  QTRY_VERIFY_WITH_TIMEOUT(!host.Commands().empty(), 15000);
  QCOMPARE(host.Commands().front(), std::string("AUTH TLS"));
  QTRY_COMPARE_WITH_TIMEOUT(root_->window().session().conn(), WindowConn::kDisconnected, 15000);
  QVERIFY(!Contains(host.Commands(), "USER USER1"));
}

void OpenArgumentTest::scheduleFileShowsInTheQueue() {
  TransferQueue q;
  QEntry a, b;
  QVERIFY(MakeQEntry("/pub/a.txt", "/srv/a.txt", kQueueDownload, &a));
  QVERIFY(MakeQEntry("/pub/b.txt", "/srv/b.txt", kQueueDownload, &b));
  QVERIFY(q.AddToQueue("nightly", a));
  QVERIFY(q.AddToQueue("nightly", b));
  const std::string path = dir_->filePath("night.tsc").toStdString();
  std::string error;
  QVERIFY2(SaveQueueFile(path, q, &error), error.c_str());
  const auto before = std::filesystem::last_write_time(path);

  OpenAtStart(root_->window(), root_->ui(), ParseOpenArgument("night.tsc", dir_->path().toStdString()));
  QTRY_COMPARE(queue_->model().rows().size(), size_t(2));
  QCOMPARE(queue_->path(), path);
  QVERIFY(queue_->fileOpen());
  QVERIFY(queue_->shown());
  QCOMPARE(queue_->model().rows()[1].remoteFile, std::string("/pub/b.txt"));
  QVERIFY(answers_->texts.empty());
  // Loaded, not run: nothing connected, the file untouched.
  QCOMPARE(root_->window().session().conn(), WindowConn::kDisconnected);
  QVERIFY(std::filesystem::last_write_time(path) == before);
}

void OpenArgumentTest::fileThatIsNoScheduleLeavesTheQueue() {
  const std::string notes = dir_->filePath("notes.tsc").toStdString();
  std::ofstream(notes) << "This is a text file with a .tsc name, long enough for a header.\n";
  const std::string missing = dir_->filePath("gone.tsc").toStdString();
  for (const std::string& file : {notes, missing}) {
    answers_->texts.clear();
    QVERIFY(!OpenScheduleFile(*queue_, root_->ui(), file));
    QCOMPARE(answers_->texts.size(), size_t(1));
    QVERIFY(queue_->model().rows().empty());
    QVERIFY(!queue_->fileOpen());
  }
  QCOMPARE(answers_->texts.front().substr(0, missing.size()), missing);
}

QTEST_MAIN(OpenArgumentTest)
#include "open_argument_test.moc"
