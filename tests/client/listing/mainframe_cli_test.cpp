// tarn-cli's console against the host personalities: browse and transfer
// with mainframe names (datasets in quotes, members in parentheses), and
// `parse` for the mainframe dialects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/cli/console.h"
#include "client/cli/console_ui.h"
#include "client/cli/parse_command.h"
#include "client/session/connection_log.h"
#include "platform/registry.h"
#include "tests/support/host_personality.h"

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
    char tmpl[] = "/tmp/tarn-mfcli-XXXXXX";
    dir_ = mkdtemp(tmpl);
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
    std::filesystem::remove_all(dir_);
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

  std::string dir_;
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

// ---------------------------------------------------------------------------
// parse
// ---------------------------------------------------------------------------

class MainframeParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarn-mfparse-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::tuple<bool, std::string, std::string> Parse(const std::string& text, std::vector<std::string> args) {
    const std::string path = dir_ + "/listing.txt";
    std::ofstream(path, std::ios::binary) << text;
    args.insert(args.begin(), path);
    args.push_back("--locale");
    args.push_back("C");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const bool ok = RunParseCommand(args, out, err);
    auto result = std::make_tuple(ok, Slurp(out), Slurp(err));
    std::fclose(out);
    std::fclose(err);
    return result;
  }

  std::string dir_;
};

TEST_F(MainframeParseTest, MvsDatasetsMembersAndLoadModules) {
  auto [ok, out, err] = Parse(
      "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname\r\n"
      "WORK01 3390   2002/12/19  1   15  FB      80  6160  PO  CNTL\r\n"
      "Migrated                                                OLD\r\n",
      {"--host", "mvs", "--dir", "USER"});
  EXPECT_TRUE(ok) << err;
  EXPECT_EQ(out,
            "USER.CNTL\tUSER.CNTL\t1\t\t0\tPDS\t2002-12-19 00:00\t4\tWORK01\t3390\t2002/12/19\t1\t15\tFB\t80\t6160\tPO\n"
            "USER.OLD\tUSER.OLD\t0\t?KB\t0\tMigrated\t\t7\tMigrated\t\t\t\t\t\t\t\t\n");

  std::tie(ok, out, err) =
      Parse("ALLOCJCL  01.03 2002/12/01 2002/12/19 10:15   120   100     5 USER1\r\n",
            {"--host", "mvs", "--dir", "USER.CLIST", "--kind", "5", "--lrecl", "255"});
  EXPECT_TRUE(ok) << err;
  EXPECT_EQ(out, "ALLOCJCL.CLIST\tUSER.CLIST(ALLOCJCL)\t0\t< 30KB\t30600\tPDS Member\t2002-12-19 10:15\t5\tUSER1\t01.03\n");

  std::tie(ok, out, err) =
      Parse("IEFBR14   000A10 00000F          00 FO             RN RU            31    ANY\r\n",
            {"--host", "mvs", "--dir", "USER.LOAD", "--kind", "6"});
  EXPECT_TRUE(ok) << err;
  EXPECT_EQ(out, "IEFBR14.LOAD\tUSER.LOAD(IEFBR14)\t0\t~3KB\t2576\tObject/Load Module\t\t6\t00000F\t\t00\tFO             RN RU\t31\tANY\n");
}

TEST_F(MainframeParseTest, VmAndVseViews) {
  auto [ok, out, err] =
      Parse("PROFILE  EXEC     V         68          9          1 2002-12-19 10:15:30\r\n",
            {"--host", "vm", "--dir", "MAINT.191", "--mime", dir_ + "/none"});
  EXPECT_TRUE(ok) << err;
  EXPECT_EQ(out, "PROFILE.EXEC\tMAINT.191(PROFILE.EXEC)\t0\t~4KB\t4096\tEXEC File\t2002-12-19 10:15\t1\n");

  std::tie(ok, out, err) = Parse("CONFIG <SUB LIBRARY> 12 34 2002-12-19 10:15\r\n",
                                 {"--host", "vse", "--dir", "\\PRD2", "--vse-kind", "12"});
  EXPECT_TRUE(ok) << err;
  EXPECT_EQ(out, "CONFIG\t\\PRD2.CONFIG\t1\t\t0\t<SUB LIBRARY>\t\t13\t<SUB LIBRARY>\t12\t34\t2002-12-19\t10:15\n");

  std::tie(ok, out, err) = Parse("PRD2 <LIBRARY>\r\nREADME\r\n", {"--host", "vse"});
  EXPECT_TRUE(ok) << err;
  EXPECT_EQ(out, "PRD2\t\\PRD2\t1\t\t0\t<LIBRARY>\t\t12\t<LIBRARY>\nREADME\t\\README\t0\t\t0\t\t\t0\t\n");
}

TEST_F(MainframeParseTest, NumbersMustBeNumbers) {
  for (const char* option : {"--kind", "--vse-kind", "--lrecl"}) {
    SCOPED_TRACE(option);
    auto [ok, out, err] = Parse("X\r\n", {"--host", "mvs", option, "4x"});
    EXPECT_FALSE(ok);
    EXPECT_THAT(err, HasSubstr("takes a number"));
  }
}

}  // namespace
}  // namespace tarn::cli
