/*
 * Stores messages through WriteMessage into a temporary netmail folder and checks the outcome, the
 * exact bytes and the names left behind. Expected bytes are built from ReplyHeader and
 * HeaderBytes, followed by the body and a NUL. Fault rules make a chosen file operation fail or
 * run a callback at it, which lets a test play another program acting halfway through a store.
 * Stores that end the process run in a death-test child, and the parent then inspects the same
 * folder on disk.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/record_file_open_mode.h"
#include "msgstore/folder_numbers.h"
#include "msgstore/msg_reader.h"
#include "msgstore/msg_writer.h"
#include "msg_fixture.h"
#include "platform/dos_path.h"
#include "platform/interrupts.h"
#include "tools/board_writer.h"

namespace tolvex {
namespace {

using platform::AddFaultRule;
using platform::FaultOp;

// Fills the header so that a misplaced field shows. The thirteen words start at 0x0101 and step by
// 0x0203, giving 0x0304, 0x0507 and so on up to 0x1925: no two are equal, and from the second on
// the two bytes of a word differ, so swapped bytes show as well.
MsgHeader ReplyHeader() {
  MsgHeader header;
  header.FromUserName.Assign("Tolvex");
  header.ToUserName.Assign(std::string(35, 'N'));
  header.Subject.Assign("C:\\FILES\\" + std::string(62, 'S'));  // 71 characters
  header.DateTime.Assign("23 Dec 26  10:00:00");
  std::uint16_t value = 0x0101;
  for (std::uint16_t* word :
       {&header.TimesRead, &header.DestNode, &header.OrigNode, &header.Cost, &header.OrigNet,
        &header.DestNet, &header.DestZone, &header.OrigZone, &header.DestPoint, &header.OrigPoint,
        &header.ReplyTo, &header.Attribute, &header.NextReply}) {
    *word = value;
    value = static_cast<std::uint16_t>(value + 0x0203);
  }
  return header;
}

// Laid out by the board writer's own table, not by the encoder under test.
std::string HeaderBytes(const MsgHeader& header) {
  // Callers append the body and the closing NUL themselves, so the empty body here has to yield
  // the header alone, 190 bytes.
  board::FileBytes bytes = board::MessageFileBytes(header, "");
  return std::string(bytes.begin(), bytes.end());
}

// Runs through the alphabet over and over; start lets a second piece carry on where the first
// stopped. Letters(255) ends on U and Letters(45, 255) begins at 255 % 26 = 21, which is V, so a
// lost or reordered chunk breaks the sequence.
std::string Letters(std::size_t count, std::size_t start = 0) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('A' + (start + i) % 26));
  return text;
}

using MsgWriterTest = MailFolderTest;

TEST_F(MsgWriterTest, TheFileIsTheHeaderTheBodyTextAndOneNul) {
  BodyChunks none;
  BodyChunks one_empty = NewBodyChunks("");
  BodyChunks three_hundred = NewBodyChunks(Text255::Cut(Letters(255)));
  AppendBodyText(three_hundred, Text255::Cut(Letters(45, 255)));
  struct Case {
    const char* name;
    const BodyChunks* body;
    // The header's 190 bytes, the text and one NUL: 190 + 0 + 1 = 191 and 190 + 300 + 1 = 491. A
    // body with no chunk and one with an empty chunk must give the same size.
    std::size_t size;
  } cases[] = {
      {"empty body", &none, 191},
      {"one empty chunk", &one_empty, 191},
      {"300 characters", &three_hundred, 491},
  };
  MsgNumber number = 1;
  for (const Case& c : cases) {
    WriteOutcome outcome = WriteMessage(folder_, number, ReplyHeader(), *c.body);
    ASSERT_EQ(outcome.result, WriteResult::kStored) << c.name;
    std::string bytes = testing::ReadFileBytes(mail_ + "/" + std::to_string(number++) + ".MSG");
    EXPECT_EQ(bytes.size(), c.size) << c.name;
    EXPECT_EQ(bytes, HeaderBytes(ReplyHeader()) + c.body->Text() + '\0') << c.name;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG"}));  // no temporary left
}

TEST_F(MsgWriterTest, AMessageReadsBackAsWritten) {
  const MsgHeader header = ReplyHeader();
  BodyChunks body = NewBodyChunks("");
  AppendBodyText(body, Text255::Cut(Letters(200)));
  AppendBodyText(body, Text255::Cut(Letters(100, 200)));
  AppendBodyText(body, "\r");
  ASSERT_EQ(WriteMessage(folder_, 4, header, body).result, WriteResult::kStored);
  EXPECT_EQ(header, ReplyHeader());  // the caller's header and body are only read
  // 200 + 100 + 1 = 301 characters do not fit in one chunk of 255, so the body under test really
  // spans chunks.
  EXPECT_EQ(body.ChunkCount(), 2u);

  MsgHeader read;
  BodyChunks read_body;
  ReadMessage(folder_, 4, &read, &read_body);
  EXPECT_EQ(read, header);
  // Comparing chunk by chunk also catches a reader that returns the right text but splits it at
  // other places.
  EXPECT_EQ(read_body.ChunkTexts(), body.ChunkTexts());

  // The same body can be stored again.
  ASSERT_EQ(WriteMessage(folder_, 5, header, body).result, WriteResult::kStored);
  EXPECT_EQ(testing::ReadFileBytes(mail_ + "/5.MSG"), testing::ReadFileBytes(mail_ + "/4.MSG"));
}

TEST_F(MsgWriterTest, AMissingFolderIsNotCreatedAndLeavesNoFile) {
  WriteOutcome outcome = WriteMessage("C:\\FD\\NOWHERE", 1, ReplyHeader(), BodyChunks());
  EXPECT_EQ(outcome.result, WriteResult::kNotCreated);
  // DOS error 3 is path not found; the refused creation in the next test gives 5, access denied.
  EXPECT_EQ(outcome.failure.dos_error, 3);
  EXPECT_NE(outcome.failure.Detail().find("C:\\FD\\NOWHERE\\1.MSG"), std::string::npos)
      << outcome.failure.Detail();
  // The parent folder still holds only mail, so NOWHERE was not made on the way.
  EXPECT_EQ(testing::ListFolder(world_.Path("c/fd")), std::vector<std::string>{"mail"});
  EXPECT_TRUE(Names().empty());
}

TEST_F(MsgWriterTest, ARefusedCreationIsNotCreated) {
  AddFaultRule({FaultOp::kCreate, "2.MSG", 1, EACCES, false, nullptr});
  WriteOutcome outcome = WriteMessage(folder_, 2, ReplyHeader(), BodyChunks());
  EXPECT_EQ(outcome.result, WriteResult::kNotCreated);
  EXPECT_EQ(outcome.failure.dos_error, 5);
  EXPECT_TRUE(Names().empty());
}

TEST_F(MsgWriterTest, AnExistingNumberIsNeverOverwritten) {
  // Every spelling that reads as 13 blocks the store, including 013.MSG, which an exact comparison
  // with 13.MSG would miss.
  for (const char* existing : {"13.MSG", "13.msg", "013.MSG", "13.Msg"}) {
    std::string host = Write(existing, "theirs");
    WriteOutcome outcome = WriteMessage(folder_, 13, ReplyHeader(), NewBodyChunks("ours"));
    EXPECT_EQ(outcome.result, WriteResult::kNumberTaken) << existing;
    EXPECT_EQ(testing::ReadFileBytes(host), "theirs") << existing;
    EXPECT_EQ(Names(), std::vector<std::string>{existing});
    // Removed so that the next spelling is tried alone; otherwise the earlier file would already
    // account for the taken number.
    ASSERT_EQ(::unlink(host.c_str()), 0);
  }
}

TEST_F(MsgWriterTest, ANumberTakenJustBeforeTheLinkIsNotReplaced) {
  // The callback creates 14.MSG at the moment of the link, after the writer has found the number
  // free. The last step therefore has to be one that refuses an existing name, as link does; a
  // rename would replace the other program's file.
  AddFaultRule({FaultOp::kLink, "14.MSG", 1, 0, false, [&] { Write("14.MSG", "racer"); }});
  EXPECT_EQ(WriteMessage(folder_, 14, ReplyHeader(), BodyChunks()).result,
            WriteResult::kNumberTaken);
  EXPECT_EQ(testing::ReadFileBytes(mail_ + "/14.MSG"), "racer");
  // The list also shows that the writer removed its own temporary file after losing the number.
  EXPECT_EQ(Names(), std::vector<std::string>{"14.MSG"});
}

// What the run keeps of the folder (its numbers, its names) takes in the program's own
// store, and only that: another program's change made while the reply is written, or its
// names changed right after, is found as a fresh look finds it.
TEST_F(MsgWriterTest, AnotherProgramsChangeDuringOrAfterTheProgramsOwnStoreIsSeen) {
  struct Case {
    const char* what;
    bool during;  // while the reply is written; else right after it is stored
    std::function<void(const std::string& mail)> change;
  };
  // The three changes touch different numbers, all apart from the reply's 101: 150 is added, 50
  // changes its spelling but stays a message, and 60 disappears.
  auto stored = [](const std::string& mail) { std::ofstream(mail + "/150.MSG") << "theirs"; };
  auto renamed = [](const std::string& mail) { std::filesystem::rename(mail + "/50.MSG", mail + "/50.msg"); };
  auto removed = [](const std::string& mail) { std::filesystem::remove(mail + "/60.MSG"); };
  const Case cases[] = {
      {"a message renamed into lower case", false, renamed}, {"a message stored", true, stored},     {"a message renamed into lower case", true, renamed},
      {"a message removed", true, removed},   {"a message stored", false, stored},
      {"a message renamed into lower case", false, renamed}, {"a message removed", false, removed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.during ? " while the reply is written" : " right after it"));
    // Each case starts from a newly made folder, so no change from the case before carries over.
    std::filesystem::remove_all(mail_);
    mail_ = world_.MakeFolder("c/fd/mail");
    for (int n = 1; n <= 100; ++n) Write(std::to_string(n) + ".MSG", "ours");
    platform::CountWaitAsOperation();  // the run looks again after an operation of its own
    // Enough lookups for the folder's names to be kept, as a scan's are.
    for (int again = 0; again < 2; ++again) {
      for (int n = 1; n <= 100; ++n) ASSERT_TRUE(platform::ResolveExisting(MessagePath(n)).ok);
    }
    // Has the folder's numbers looked up before the store, so that there is an earlier answer that
    // could go stale.
    ASSERT_TRUE(CurrentFolderNumbers(folder_)->Has(100));
    bool changed = false;
    auto change = [&] {
      c.change(mail_);
      changed = true;
    };
    // Just before the reply's link: after the program has looked at the folder for it.
    if (c.during) AddFaultRule({FaultOp::kLink, "101.MSG", 1, 0, false, change});
    ASSERT_EQ(WriteMessage(folder_, 101, ReplyHeader(), BodyChunks()).result, WriteResult::kStored);
    // The rule holds a callback that refers to this round's locals, so it must be gone before they
    // are.
    platform::ClearFaultRules();
    if (!c.during) change();
    // Without this, a rule that never fired would let the case pass with nothing changed.
    ASSERT_TRUE(changed);
    platform::CountWaitAsOperation();

    // Going to 160 takes in the reply at 101 and the added 150, and also checks that the unused
    // numbers around them stay absent.
    for (int n = 1; n <= 160; ++n) {
      SCOPED_TRACE(n);
      // The expected name comes from a listing made by the test itself, independent of what the
      // run has kept.
      const std::string found = FoundAsTheFolderStands(n);
      platform::ResolvedPath resolved = platform::ResolveExisting(MessagePath(n));
      EXPECT_EQ(resolved.ok ? resolved.host : "none", found.empty() ? "none" : mail_ + "/" + found);
      // The numbers are the sysop's rule's: a store in the very tick of the program's own
      // may wait for the next run, so only a change during the store is asked of them.
      if (c.during) {
        EXPECT_EQ(CurrentFolderNumbers(folder_)->Has(n), !found.empty());
      }
    }
  }
}

// The extension of the highest message decides, not the majority: 12.msg beside 11.MSG gives
// 20.msg. When both spellings of the highest number exist, lower case wins.
TEST_F(MsgWriterTest, ANewNameTakesTheCaseOfTheHighestMessage) {
  struct Case {
    std::vector<const char*> existing;
    const char* stored;
  } cases[] = {
      {{}, "20.MSG"},
      {{"12.msg"}, "20.msg"},
      {{"12.MSG"}, "20.MSG"},
      {{"12.Msg"}, "20.MSG"},  // only exactly ".msg" counts as lower case
      {{"12.msg", "11.MSG"}, "20.msg"},
      {{"12.MSG", "11.msg"}, "20.MSG"},
      {{"12.MSG", "12.msg"}, "20.msg"},
      {{"5.MSG", "notes.msg"}, "20.MSG"},  // not a message
      {{"5.msg", "65535.MSG"}, "20.msg"},  // no message number either
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    for (const char* name : c.existing) {
      Write(name, "");
      expected.push_back(name);
    }
    // 30 would be the highest number and its capitals would turn every expected 20.msg into
    // 20.MSG, so counting the folder by mistake would fail the lower-case rows.
    world_.MakeFolder("c/fd/mail/30.MSG");  // a folder is not a message
    expected.push_back("30.MSG");
    expected.push_back(c.stored);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(WriteMessage(folder_, 20, ReplyHeader(), BodyChunks()).result, WriteResult::kStored);
    EXPECT_EQ(Names(), expected) << c.stored;
    std::filesystem::remove_all(mail_);
    world_.MakeFolder("c/fd/mail");
    // The folder was just emptied behind the run's back; this makes it look again before the next
    // row.
    platform::CountWaitAsOperation();
  }
}

TEST_F(MsgWriterTest, PlanningCountsAnyListedNameOfTheNumberAsTaken) {
  // 7.msg and " 7.MSG" both read as 7, the highest number. The capitals listed later do not undo
  // the lower case, and 3 is found taken although it is neither first nor highest.
  FedListing listing({"NOTES.MSG", "7.msg", "3.MSG", " 7.MSG"});
  NewMsgPlan plan = PlanNewMessage(listing, 3);
  EXPECT_TRUE(plan.number_taken);
  EXPECT_EQ(plan.name_case, MsgNameCase::kLower);
  FedListing other({"7.msg", "3.MSG"});
  EXPECT_FALSE(PlanNewMessage(other, 8).number_taken);
}

TEST_F(MsgWriterTest, WritesThroughTheDriveMappingIntoALowerCaseFolder) {
  // The folder is lower case on disk but is asked for in capitals with a trailing backslash. Being
  // empty, it gives the new file a capital extension, and 0 is a number that can be stored.
  std::string lower = world_.MakeFolder("c/fd/netmail");
  ASSERT_EQ(WriteMessage("C:\\FD\\NETMAIL\\", 0, ReplyHeader(), NewBodyChunks("hi")).result,
            WriteResult::kStored);
  EXPECT_EQ(testing::ListFolder(lower), std::vector<std::string>{"0.MSG"});
  EXPECT_EQ(testing::ReadFileBytes(lower + "/0.MSG"), HeaderBytes(ReplyHeader()) + "hi" + '\0');
}

TEST_F(MsgWriterTest, AShortWriteEndsTheRunWith101AndLeavesNoMessage) {
  BodyChunks body = NewBodyChunks(Text255::Cut(Letters(255)));
  AppendBodyText(body, Text255::Cut(Letters(255)));
  // The short write ends the process, so it happens in a child. Its exit with 0 is reached only if
  // WriteMessage returns, which then fails the expected code 101.
  EXPECT_EXIT(
      {
        ::dup2(2, 1);  // the report goes to standard output; the matcher reads stderr
        AddFaultRule({FaultOp::kWrite, "5.MSG", 1, 0, true, nullptr});
        (void)WriteMessage(folder_, 5, ReplyHeader(), body);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(101), "Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  EXPECT_TRUE(Names().empty());
}

TEST_F(MsgWriterTest, AnInterruptDuringTheWriteLeavesNothingBehind) {
  // An earlier message shows that the cleanup after the signal takes away only what the
  // interrupted store had made.
  Write("1.MSG", "earlier");
  EXPECT_EXIT(
      {
        platform::InstallInterruptHandlers(nullptr);
        AddFaultRule({FaultOp::kWrite, "2.MSG", 1, 0, false, [] { ::raise(SIGTERM); }});
        (void)WriteMessage(folder_, 2, ReplyHeader(), NewBodyChunks("body"));
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(Names(), std::vector<std::string>{"1.MSG"});
}

TEST_F(MsgWriterTest, LeavesTheRecordFileModeAtDenyNone) {
  // The flag is shared by the whole test program, so the old style is saved here and put back at
  // the end for the tests that follow.
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the mode starts unset
  EXPECT_EXIT(
      {
        bool before = CurrentRecordFileOpenMode().sharing == FileSharing::kCompatibility;
        (void)WriteMessage("C:\\FD\\NOWHERE", 1, ReplyHeader(), BodyChunks());
        bool after = CurrentRecordFileOpenMode().sharing == FileSharing::kDenyNone;
        std::_Exit(before && after ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace tolvex
