/*
 * Follows a test request from its parts to its answer: parsing the address, checking the content,
 * building header and body, storing the message and having tolvex reply to it. The content and
 * store tests start from the request that Kees() returns, and the content cases each change one
 * thing in it. The full round trip runs the built programs on a sample board, where each run
 * depends on the message numbers and counters left by the one before. The option tests cover exit
 * statuses and what may appear on each output stream.
 */
#include "tools/test_request.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/msg_viewer.h"
#include "tools/sample_board.h"

namespace tolvex::test_request {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::TempDir;

TEST(TestRequestAddressTest, ZoneNetNodeAndAnOptionalPoint) {
  // The address counts only when ok is true. The accepted and refused rows meet at the 16-bit
  // limit, where 65535 passes and 65536 does not. A missing point reads as 0, but a dot with no
  // digits after it is an error.
  struct Case {
    const char* text;
    bool ok;
    FtnAddress address;
  } cases[] = {
      {"2:280/12.3", true, {2, 280, 12, 3}}, {"2:280/5", true, {2, 280, 5, 0}},
      {"65535:0/0.65535", true, {65535, 0, 0, 65535}}, {"2:280/65536", false, {}},
      {"2/280:5", false, {}}, {"2:280", false, {}}, {"2:280/5.", false, {}},
      {"2:-1/5", false, {}}, {"", false, {}}, {"2:280/5.3x", false, {}},
  };
  for (const Case& c : cases) {
    std::optional<FtnAddress> parsed = ParseAddress(c.text);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    // A refused text has no value, and reading an empty optional would be undefined.
    if (!parsed) continue;
    EXPECT_EQ((std::vector<int>{parsed->zone, parsed->net, parsed->node, parsed->point}),
              (std::vector<int>{c.address.zone, c.address.net, c.address.node, c.address.point}))
        << c.text;
  }
}

// The braces fill the fields by position: requester, requester's address, destination address,
// password, file names. Each call returns a new object, so a change made by one test cannot reach
// another.
TestRequest Kees() { return {"Kees Bakker", {2, 280, 12, 3}, {2, 280, 5, 0}, "tulip", {"FIDOFAQ.TXT"}}; }

// Whatever the tool stores, the program must read back as exactly the names given.
TEST(TestRequestContentTest, RefusesWhatWouldNotReadBackAsTheNamesGiven) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer, which lets the table hold
    // the change itself. The overlong entries are one character past their limits of 35, 71 and
    // 255.
    void (*spoil)(TestRequest&);
    const char* problem;  // a part of it; nullptr: none
  } cases[] = {
      {"a plain request", [](TestRequest&) {}, nullptr},
      {"no name", [](TestRequest& r) { r.from.clear(); }, "no requester name"},
      {"a long name", [](TestRequest& r) { r.from = std::string(36, 'n'); }, "longer than 35"},
      {"a long password", [](TestRequest& r) { r.password = std::string(72, 'p'); }, "longer than 71"},
      {"no file", [](TestRequest& r) { r.names.clear(); }, "no file named"},
      {"an empty file name", [](TestRequest& r) { r.names.push_back(""); }, "an empty name"},
      {"a line end in a name", [](TestRequest& r) { r.names.push_back("A\rB"); }, "line end"},
      {"a tear line", [](TestRequest& r) { r.names.push_back("---X"); }, "tear line"},
      {"a kludge", [](TestRequest& r) { r.names.push_back("\x01PID"); }, "kludge"},
      {"a name of 256", [](TestRequest& r) { r.names.push_back(std::string(256, 'x')); }, "longer than 255"},
  };
  for (const Case& c : cases) {
    // Each case spoils a fresh request, so the reported problem comes from that one change.
    TestRequest request = Kees();
    c.spoil(request);
    std::string problem = TestRequestProblem(request);
    if (c.problem == nullptr) {
      EXPECT_EQ(problem, "") << c.what;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
  }
}

TEST(TestRequestContentTest, HeaderAndBodyAreThoseOfARequestFromTheRequester) {
  TestRequest request = Kees();
  // The part after the exclamation mark travels with the name, unchanged and on the same body
  // line.
  request.names.push_back("MEMBERS.TXT!sesame");
  // A fixed date keeps the expected header independent of the clock.
  MsgHeader header = TestRequestHeader(request, DateStampText(" 5 Mar 09  07:04:03"));
  EXPECT_EQ(header.FromUserName, "Kees Bakker");
  EXPECT_EQ(header.ToUserName, "Tolvex");
  // The request's password is stored in the subject, while the file names go into the body, each
  // ended by a carriage return and followed by the tear line.
  EXPECT_EQ(header.Subject, "tulip");
  EXPECT_EQ(header.DateTime, " 5 Mar 09  07:04:03");
  EXPECT_EQ((std::vector<int>{header.OrigZone, header.OrigNet, header.OrigNode, header.OrigPoint}),
            (std::vector<int>{2, 280, 12, 3}));
  EXPECT_EQ((std::vector<int>{header.DestZone, header.DestNet, header.DestNode, header.DestPoint}),
            (std::vector<int>{2, 280, 5, 0}));
  EXPECT_EQ(header.Attribute & (kAttrReceived | kAttrInTransit), 0);
  EXPECT_EQ(TestRequestBody(request), "FIDOFAQ.TXT\rMEMBERS.TXT!sesame\r--- tolvex-request\r");
}

TEST(TestRequestStoreTest, TakesTheNumberAfterTheHighestInItsLetterCase) {
  TempDir dir;
  std::string problem;
  dir.MakeFolder("empty");
  EXPECT_EQ(StoreTestRequest(dir.Path("empty"), Kees(), &problem), std::optional<std::string>("1.MSG")) << problem;
  // The old message holds nothing but zero bytes, so the 7 can only come from its file name. The
  // new name takes the next number and the same lower-case extension; an empty folder starts at
  // 1.MSG.
  dir.Write("lower/7.msg", std::string(200, '\0'));
  EXPECT_EQ(StoreTestRequest(dir.Path("lower"), Kees(), &problem), std::optional<std::string>("8.msg")) << problem;
  EXPECT_EQ(StoreTestRequest(dir.Path("missing"), Kees(), &problem), std::nullopt);
  EXPECT_NE(problem.find(dir.Path("missing")), std::string::npos) << problem;
}

// Starts a built tool with the given environment and removes settings that could leak in from the
// shell running the tests. The exit status is left for the caller to check.
ProgramResult RunTool(const char* program, std::vector<std::string> args, const std::string& cwd,
                      std::map<std::string, std::string> env = {}) {
  ProgramRun run;
  run.program = std::string(TOLVEX_BIN_DIR) + "/" + program;
  run.args = std::move(args);
  run.cwd = cwd;
  run.env = std::move(env);
  run.unset = {"TASK", "TOLVEX_FAULTS", "TOLVEX_LOG", "TOLVEX_LINUX_MAILER"};
  return RunProgram(run);
}

// What a sysop does to check a board: store a test request, run tolvex as usual, and
// find the replies held for the address given and the files counted.
TEST(TestRequestStoreTest, ARequestWrittenByTheToolIsAnsweredByTheNextRun) {
  TempDir dir;
  std::string problem;
  ASSERT_TRUE(board::WriteSampleBoard(dir.path(), &problem)) << problem;
  std::map<std::string, std::string> env = {
      {"TOLVEX_DRIVE_C", dir.Path("c")}, {"FD", "C:\\FD"}, {"RA", "C:\\RA"}};
  // This run answers request 2 and leaves messages 1, 3, 4 and 5, so the request stored below must
  // become number 6.
  ASSERT_EQ(RunTool("tolvex", {"10", "N"}, dir.Path("work"), env).exit_status, 0);  // the sample's own
  std::vector<MsgNumber> before = viewer::FolderMessageNumbers(dir.Path("c/fd/mail"));
  ASSERT_EQ(before.back(), 5);

  // Point 7 differs from the sample request's point 3, so a reply sent to the old address would be
  // noticed. One file exists and the other does not, to get one delivery and one failure notice.
  ProgramResult stored = RunTool("tolvex-request",
                                 {"--from", "Kees Bakker", "--address", "2:280/12.7", "--to", "2:280/5",
                                  "--password", "tulip", "C:\\FD\\MAIL", "RULES.TXT", "NOSUCH.ZIP"},
                                 dir.path(), env);
  ASSERT_EQ(stored.exit_status, 0) << stored.err;
  EXPECT_EQ(stored.out,
            "stored 6.MSG in C:\\FD\\MAIL: a request to Tolvex from Kees Bakker (2:280/12.7) for 2 files; "
            "the next run of tolvex answers it\n");
  // The password must not show up in what the tool prints.
  EXPECT_EQ(stored.out.find("tulip"), std::string::npos);

  ProgramResult answered = RunTool("tolvex", {"10", "N"}, dir.Path("work"), env);
  ASSERT_EQ(answered.exit_status, 0) << answered.err;
  // The replies go above the request's number; the sample's own request, 2, is long gone.
  EXPECT_EQ(viewer::FolderMessageNumbers(dir.Path("c/fd/mail")), (std::vector<MsgNumber>{1, 3, 4, 5, 7, 8}));
  const char* subjects[] = {"C:\\FILES\\WELCOME\\RULES.TXT", "File Request Failed"};
  // The replies come in the order of the requested names: 7 + 0 is the delivery of RULES.TXT and 7
  // + 1 the notice for NOSUCH.ZIP.
  for (int i = 0; i < 2; ++i) {
    viewer::StoredMessage reply;
    std::string path = dir.Path("c/fd/mail/" + std::to_string(7 + i) + ".MSG");
    ASSERT_TRUE(viewer::LoadMessage(path, &reply, &problem)) << problem;
    EXPECT_EQ(reply.header.ToUserName, "Kees Bakker");
    EXPECT_EQ(reply.header.Subject, subjects[i]);
    EXPECT_EQ((std::vector<int>{reply.header.DestZone, reply.header.DestNet, reply.header.DestNode,
                                reply.header.DestPoint, reply.header.OrigZone, reply.header.OrigNet,
                                reply.header.OrigNode}),
              (std::vector<int>{2, 280, 12, 7, 2, 280, 5}));
    EXPECT_EQ(reply.header.Attribute & 0x0200, 0x0200) << "held for pickup";
  }
  // The counter tool gets the board's folder as an argument and no drive mapping. The caller's
  // total of 10 is the original 7, plus 2 from the first run and 1 from the second.
  ProgramResult counts = RunTool("tolvex-sample", {"--counts", dir.path()}, dir.path());
  EXPECT_NE(counts.out.find("    RULES.TXT     18\n"), std::string::npos) << counts.out;
  EXPECT_NE(counts.out.find("  Kees Bakker      level 60   files 10 "), std::string::npos) << counts.out;
}

TEST(TestRequestToolTest, UsageErrorsAndAPasswordFromStdin) {
  TempDir dir;
  dir.MakeFolder("mail");
  std::istringstream no_input;
  std::ostringstream out, err;
  // These calls run in the test's own process with string streams. In turn they lack an address,
  // lack a file name, give an address without a node and use an unknown option; each must return
  // 2.
  EXPECT_EQ(RunTestRequestTool({"--from", "Ann", dir.Path("mail"), "X.ZIP"}, no_input, out, err), 2);
  EXPECT_NE(err.str().find("no --address"), std::string::npos) << err.str();
  EXPECT_EQ(RunTestRequestTool({"--from", "Ann", "--address", "1:2/3", dir.Path("mail")}, no_input, out, err), 2);
  EXPECT_EQ(RunTestRequestTool({"--from", "Ann", "--address", "1:2", dir.Path("mail"), "X"}, no_input, out, err), 2);
  EXPECT_EQ(RunTestRequestTool({"--bogus"}, no_input, out, err), 2);
  // One check covers the four failed calls, since they all write to the same stream.
  EXPECT_EQ(out.str(), "");

  // The line end belongs to the input and not to the password, so the stored subject must be
  // without it.
  std::istringstream password("s3cret\n");
  // The earlier usage messages are dropped so that the last check sees only what the successful
  // call wrote.
  err.str("");
  EXPECT_EQ(RunTestRequestTool({"--from", "Ann", "--address", "1:2/3", "--password-stdin", dir.Path("mail"), "X.ZIP"},
                               password, out, err),
            0)
      << err.str();
  viewer::StoredMessage stored;
  std::string problem;
  ASSERT_TRUE(viewer::LoadMessage(dir.Path("mail/1.MSG"), &stored, &problem)) << problem;
  EXPECT_EQ(stored.header.Subject, "s3cret");
  EXPECT_EQ(out.str().find("s3cret"), std::string::npos);
  EXPECT_EQ(err.str(), "");
}

// The tools answer --help and --version and touch nothing.
TEST(ToolOptionsTest, EveryToolAnswersHelpAndVersion) {
  for (const char* tool : {"tolvex-msg", "tolvex-sample", "tolvex-request"}) {
    SCOPED_TRACE(tool);
    // A new folder for each tool lets the listing at the end show whether this tool left a file
    // behind.
    TempDir dir;
    ProgramResult help = RunTool(tool, {"--help"}, dir.path());
    EXPECT_EQ(help.exit_status, 0);
    // Position 0 means that the output has to begin with the usage line, not merely contain it.
    EXPECT_EQ(help.out.find(std::string("usage: ") + tool), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    ProgramResult version = RunTool(tool, {"--version"}, dir.path());
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, std::string(tool) + " (Tolvex v2.21)\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(testing::ListFolder(dir.path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tolvex::test_request
