// tarn-cli's console against the host personalities: browse and transfer
// with mainframe names (datasets in quotes, members in parentheses). The
// parse command's mainframe views are in parse_command_test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/cli/console.h"
#include "client/cli/console_ui.h"
#include "client/session/connection_log.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"
#include "tools/host_personality/host_personality.h"

namespace tarn::cli {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using tarn::testing::HostPersonality;
using tarn::testing::Personality;
using tarn::testing::PersonalityOptions;

std::string Slurp(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  return s;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class MainframeCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    std::string error;
    reg_ = platform::OpenSqliteRegistry(dir_ + "/registry.sqlite", &error);
    ASSERT_TRUE(reg_) << error;
    out_ = std::tmpfile();
    err_ = std::tmpfile();
    ui_ = std::make_unique<ConsoleUi>(err_, nullptr, false);
    ui_->SetShowProgress(false);
    app_.log = &log_;
    app_.locale = platform::PinnedLocale();
    app_.settings.bPassive = 1;
  }
  void TearDown() override {
    console_.reset();
    if (host_) host_->Stop();
    std::fclose(out_);
    std::fclose(err_);
  }

  void Start(PersonalityOptions o) {
    host_ = std::make_unique<HostPersonality>(o);
    ASSERT_TRUE(host_->Start());
    ConsoleOptions options;
    options.replyTimeoutMs = 5000;
    options.type = 'I';
    console_ = std::make_unique<Console>(*reg_, app_, *ui_, out_, err_, options);
    ASSERT_TRUE(Run({"open", "ftp://USER1:secret@127.0.0.1:" + std::to_string(host_->Port())})) << Err();
  }
  void Start(Personality p) {
    PersonalityOptions o;
    o.personality = p;
    Start(o);
  }

  // Runs one command; its output from here on is in Out().
  bool Run(const std::vector<std::string>& words) {
    std::fflush(out_);
    mark_ = Slurp(out_).size();
    std::fseek(out_, 0, SEEK_END);
    const bool ok = console_->Run(words);
    std::fflush(out_);
    return ok;
  }
  std::string Out() { return Slurp(out_).substr(mark_); }
  std::string Err() { return Slurp(err_); }
  std::string Local(const std::string& name, const std::string& content = "") {
    const std::string path = dir_ + "/" + name;
    if (!content.empty()) std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  testing::TempDir tmp_{"tarn-mfcli"};
  std::string dir_ = tmp_.Path();
  std::unique_ptr<platform::Registry> reg_;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  std::unique_ptr<ConsoleUi> ui_;
  AppState app_;
  ConnLog log_;
  std::unique_ptr<HostPersonality> host_;
  std::unique_ptr<Console> console_;
  size_t mark_ = 0;
};

TEST_F(MainframeCliTest, MvsBrowseGetPutAndGoUp) {
  Start(Personality::kMvs);
  ASSERT_TRUE(Run({"ls"})) << Err();
  EXPECT_THAT(Out(), HasSubstr("USER1.CNTL/"));
  EXPECT_THAT(Out(), HasSubstr("USER1.DATA.TXT"));

  // Into the PDS by its name below the level, as `ls` showed it.
  ASSERT_TRUE(Run({"cd", "CNTL"})) << Err();
  ASSERT_TRUE(Run({"ls"})) << Err();
  EXPECT_THAT(Out(), HasSubstr("ALLOCJCL "));
  EXPECT_THAT(Out(), HasSubstr("PDS Member"));

  ASSERT_TRUE(Run({"get", "ALLOCJCL", dir_})) << Err();
  EXPECT_EQ(ReadFile(dir_ + "/ALLOCJCL.CNTL"), host_->File("USER1.CNTL(ALLOCJCL)"));
  const std::string job = "//NEWJOB   JOB (ACCT),'NEW',CLASS=A\n";
  ASSERT_TRUE(Run({"put", Local("NEWJOB.CNTL", job)})) << Err();
  EXPECT_EQ(host_->File("USER1.CNTL(NEWJOB)"), job);
  EXPECT_THAT(host_->Commands(), Contains("RETR 'USER1.CNTL(ALLOCJCL)'"));
  EXPECT_THAT(host_->Commands(), Contains("STOR 'USER1.CNTL(NEWJOB)'"));

  ASSERT_TRUE(Run({"cd", ".."})) << Err();
  ASSERT_TRUE(Run({"get", "DATA.TXT", dir_})) << Err();
  EXPECT_THAT(host_->Commands(), Contains("RETR 'USER1.DATA.TXT'"));
  EXPECT_EQ(ReadFile(dir_ + "/DATA.TXT"), host_->File("USER1.DATA.TXT"));

  // A mask on the level, and the high-level-qualifier wild card refused
  // with the box before the level itself is listed.
  ASSERT_TRUE(Run({"ls", "USER1.C*"})) << Err();
  EXPECT_THAT(Out(), HasSubstr("USER1.CNTL/"));
  EXPECT_THAT(Out(), Not(HasSubstr("USER1.LOAD")));
  ASSERT_TRUE(Run({"ls", "*"})) << Err();
  EXPECT_THAT(Err(), HasSubstr("A wild card character (*) in the high-level qualifier is not supported."));
  EXPECT_THAT(Out(), HasSubstr("USER1.LOAD/"));
}

TEST_F(MainframeCliTest, MvsUnixPathsAndBack) {
  Start(Personality::kMvs);
  ASSERT_TRUE(Run({"cd", "/u/user1"})) << Err();
  ASSERT_TRUE(Run({"ls"})) << Err();
  EXPECT_THAT(Out(), HasSubstr("notes.txt"));
  ASSERT_TRUE(Run({"get", "notes.txt", dir_})) << Err();
  EXPECT_EQ(ReadFile(dir_ + "/notes.txt"), host_->File("/u/user1/notes.txt"));
  EXPECT_THAT(host_->Commands(), Contains("CWD /u/user1"));

  ASSERT_TRUE(Run({"cd", "'USER1.CNTL'"})) << Err();
  ASSERT_TRUE(Run({"ls"})) << Err();
  EXPECT_THAT(Out(), HasSubstr("ALLOCJCL "));
  EXPECT_THAT(host_->Commands(), Contains("CWD 'USER1.CNTL'"));
}

TEST_F(MainframeCliTest, VmBrowseGetPutAndGoUp) {
  Start(Personality::kVm);
  ASSERT_TRUE(Run({"ls"})) << Err();
  EXPECT_THAT(Out(), HasSubstr("PROJ./"));
  ASSERT_TRUE(Run({"cd", "PROJ"})) << Err();
  EXPECT_THAT(host_->Commands(), Contains("CWD VMSYSU:USER1.PROJ."));
  ASSERT_TRUE(Run({"get", "VMSYSU:USER1.PROJ.(PLAN.SCRIPT)", dir_})) << Err();
  EXPECT_THAT(host_->Commands(), Contains("RETR PLAN.SCRIPT"));
  EXPECT_EQ(ReadFile(dir_ + "/PLAN.SCRIPT"), host_->File("VMSYSU:USER1.PROJ.PLAN.SCRIPT"));
  ASSERT_TRUE(Run({"put", Local("new.file", "NEW\n"), "NEW.FILE"})) << Err();
  EXPECT_EQ(host_->File("VMSYSU:USER1.PROJ.NEW.FILE"), "NEW\n");
  ASSERT_TRUE(Run({"cd", ".."})) << Err();
  ASSERT_TRUE(Run({"ls"})) << Err();
  EXPECT_THAT(Out(), HasSubstr("PROFILE.EXEC"));
}

TEST_F(MainframeCliTest, VseBrowseGetPutAndGoUp) {
  Start(Personality::kVse);
  ASSERT_TRUE(Run({"ls"})) << Err();
  EXPECT_THAT(Out(), HasSubstr("PRD2/"));
  EXPECT_THAT(Out(), HasSubstr("<LIBRARY>"));
  ASSERT_TRUE(Run({"cd", "PRD2"})) << Err();
  ASSERT_TRUE(Run({"ls"})) << Err();
  EXPECT_THAT(Out(), HasSubstr("CONFIG/"));
  EXPECT_THAT(Out(), HasSubstr("<SUB LIBRARY> 3 34 2002-12-19 10:15"));
  ASSERT_TRUE(Run({"cd", "CONFIG"})) << Err();
  ASSERT_TRUE(Run({"ls"})) << Err();
  EXPECT_THAT(Out(), HasSubstr("$$A$SUP1.PHASE           1 1 2002-12-19 10:15 - - S"));
  ASSERT_TRUE(Run({"get", "IPLPROC.PROC", dir_})) << Err();
  EXPECT_EQ(ReadFile(dir_ + "/IPLPROC.PROC"), host_->File("\\PRD2.CONFIG.IPLPROC.PROC"));
  ASSERT_TRUE(Run({"put", Local("NEWJOB.JCL", "// JOB NEWJOB\n")})) << Err();
  EXPECT_EQ(host_->File("\\PRD2.CONFIG.NEWJOB.JCL"), "// JOB NEWJOB\n");
  ASSERT_TRUE(Run({"cd", ".."})) << Err();
  ASSERT_TRUE(Run({"cd", ".."})) << Err();
  ASSERT_TRUE(Run({"ls", "VTOC"})) << Err();
  EXPECT_THAT(Out(), HasSubstr("OLD.DIRECT               1999-03-01 12:00 256 BDAM"));
  EXPECT_THAT(host_->Commands(), Contains("CWD \\"));
}

}  // namespace
}  // namespace tarn::cli
