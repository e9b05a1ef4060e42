/*
 * Checks how StoreReply picks a number for a reply and what it writes under that number in the
 * mail folder. Each test fills a folder, stores one or more replies and compares the resulting
 * files byte for byte with an expected message built separately. Fault rules let another file
 * appear in the middle of a store, or make a creation fail, and must be set before the store they
 * are meant for. Failures that end the program run in a child process, where the exit code and the
 * text are matched.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/text_helpers.h"
#include "msgstore/body_chunks.h"
#include "platform/fault_hooks.h"
#include "replies/reply_envelope.h"
#include "reply_fixture.h"

namespace tolvex {
namespace {

const DateStampText kStamp = "23 Dec 26  10:00:00";
constexpr std::string_view kBody = "Hello\rWorld";

class StoreReplyTest : public BoardTest {
 protected:
  MsgHeader Reply() const {
    return MakeReplyHeader(PointRequest(), "File Request Failed", 0x0300, kStamp);
  }
  // What Store() must leave on disk, built from the same texts, stamp and body but not through
  // MakeReplyHeader, so a mistake there shows as a difference.
  std::string ReplyFile() const {
    return ExpectedMessageFile("Tolvex 2.21", "Joe Bloggs", "File Request Failed",
                               kStamp.View(), PointReplyWords(0x0300), kBody);
  }
  // Builds a new header and a new body for each call, so a test can store several times in a row.
  void Store() const { StoreReply(target_, Reply(), NewBodyChunks(Text255::Cut(kBody))); }

  // Other messages, each file holding its own name, so a replaced one shows.
  void Present(const std::vector<int>& numbers) const {
    for (int n : numbers) WriteMail(DecimalText(n) + ".MSG", "other " + DecimalText(n));
  }
  // Empty files, for folders of thousands of messages.
  void PresentEmpty(int from, int to) const {
    for (int n = from; n <= to; ++n) {
      int fd = ::open((mail_ + "/" + DecimalText(n) + ".MSG").c_str(), O_CREAT | O_WRONLY, 0644);
      // An ASSERT in a helper leaves the helper and not the calling test, which goes on with a
      // folder that is only partly filled.
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
  }
  void ExpectUntouched(const std::vector<int>& numbers) const {
    for (int n : numbers) {
      EXPECT_EQ(Mail(DecimalText(n) + ".MSG"), "other " + DecimalText(n)) << n << ".MSG";
    }
  }
  // Another program stores `name` just before our link of `name`.
  void StoredMeanwhile(const std::string& name) const {
    // The callback writes the file at the moment of the link, after the number was chosen, so the
    // store finds its name taken and has to choose again. Rules for different names can wait side
    // by side.
    platform::AddFaultRule({platform::FaultOp::kLink, name, 1, 0, false,
                            [this, name] { WriteMail(name, "meanwhile"); }});
  }
};

// 1 is the tossers' high-water mark and some never scan 0 or 1; a tosser that has scanned
// up to the request's number never exports a message stored under it or below.
struct NumberCase {
  const char* name;
  std::vector<int> present;
  // kNoMsgNumber stands for a reply without a request number; it is a separate case from a request
  // numbered 0, though both give 2 in an empty folder.
  MsgNumber request_number;
  int expected;
};

TEST_F(StoreReplyTest, TakesAtLeastTwoAndStaysAboveTheRequest) {
  // The number is one above the highest of the files present, the request's number and 1. With 3
  // and 9 present and request 7 it is 9 + 1 = 10; with 3 alone it is 7 + 1 = 8. At 32767 nothing
  // is left above, so the search starts again from 2.
  const NumberCase cases[] = {
      {"empty folder", {}, kNoMsgNumber, 2},
      {"only 0 and 1", {0, 1}, kNoMsgNumber, 2},
      {"after the highest", {5}, kNoMsgNumber, 6},
      {"the request alone, taken out", {}, 2, 3},
      {"the request was the highest", {3}, 7, 8},
      {"messages above the request", {3, 9}, 7, 10},
      {"request 0 in an empty folder", {}, 0, 2},
      {"the request at 32767", {32767}, 32767, 2},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder of its own, since a reply left by the case before would raise the
    // next number.
    testing::TempDir world;
    std::string folder = world.MakeFolder("mail");
    for (int n : c.present) world.Write("mail/" + DecimalText(n) + ".MSG", "other");
    ReplyTarget target = TargetIn(Text255::Cut(folder));
    target.RequestNumber = c.request_number;
    StoreReply(target, Reply(), NewBodyChunks(Text255::Cut(kBody)));
    EXPECT_EQ(testing::ReadFileBytes(folder + "/" + DecimalText(c.expected) + ".MSG"), ReplyFile());
    // One file more than before: the reply is there once, and no temporary file stays behind.
    EXPECT_EQ(testing::ListFolder(folder).size(), c.present.size() + 1);
  }
}

// The tosser that stored the request is the one that exports the reply, and it looks for
// its own spelling only; the other messages of the folder do not count.
struct NameCaseCase {
  MsgNameCase name_case;
  // The highest number counts in either spelling; its letter case has no influence on the name
  // stored.
  const char* highest;
  const char* stored;
};

TEST_F(StoreReplyTest, TheNameTakesTheTargetsLetterCase) {
  const NameCaseCase cases[] = {
      {MsgNameCase::kLower, "57.MSG", "58.msg"},
      {MsgNameCase::kLower, "57.msg", "58.msg"},
      {MsgNameCase::kUpper, "57.msg", "58.MSG"},
      {MsgNameCase::kUpper, "57.MSG", "58.MSG"},
  };
  for (const NameCaseCase& c : cases) {
    SCOPED_TRACE(std::string(c.highest) + " -> " + c.stored);
    testing::TempDir world;
    std::string folder = world.MakeFolder("mail");
    world.Write("mail/" + std::string(c.highest), "other");
    ReplyTarget target = TargetIn(Text255::Cut(folder));
    target.NameCase = c.name_case;
    StoreReply(target, Reply(), NewBodyChunks(Text255::Cut(kBody)));
    // The whole listing is compared, so a file renamed to the target's letter case would fail here
    // as well.
    EXPECT_EQ(testing::ListFolder(folder), (std::vector<std::string>{c.highest, c.stored}));
    EXPECT_EQ(testing::ReadFileBytes(folder + "/" + c.stored), ReplyFile());
  }
}

TEST_F(StoreReplyTest, TakesTheNumberAfterTheHighestAndLeavesGapsAlone) {
  Present({3, 10, 57});
  WriteMail("NOTES.MSG", "not a number");
  Store();
  EXPECT_EQ(Mail("58.MSG"), ReplyFile());
  ExpectUntouched({3, 10, 57});
  // Three numbered messages, NOTES.MSG and the reply. NOTES.MSG has no number, so it neither
  // raises the next one nor gets in the way.
  EXPECT_EQ(MailNames().size(), 5u);
}

// For a Linux tosser: the kludge lines first, each reply its own serial, and the header's
// words saying what INTL and TOPT say. A point's reply is not held, so it is routed.
TEST_F(StoreReplyTest, ForALinuxMailerTheBodyStartsWithTheKludgeLines) {
  // The target holds a pointer to this counter, so it must outlive both stores. Sharing it is what
  // gives the second reply 0badcaff after 0badcafe.
  MsgIdSerials serials(0x0BADCAFE);
  ReplyTarget target = target_;
  const ReplyAddresses addresses{{1, 234, 56, 3}, {2, 280, 5, 0}};
  // 11 + 300 = 311 characters, more than a Text255 can hold, so a REPLY line cut at 255 would
  // show.
  const std::string long_msgid = "1:234/56.3 " + std::string(300, 'm');  // past one chunk
  target.LinuxMailer = LinuxMailerReplies{addresses, long_msgid, &serials};
  StoreReply(target, Reply(), NewBodyChunks(Text255::Cut(kBody)));
  StoreReply(target, Reply(), NewBodyChunks(Text255::Cut(kBody)));
  // These words come from the addresses in LinuxMailer, not from the header passed in, which still
  // carries those of PointRequest: zone 1, net 234 here against 2 and 280 there.
  ExpectedWords words;
  words.DestZone = 1;
  words.DestNet = 234;
  words.DestNode = 56;
  words.DestPoint = 3;
  words.OrigZone = 2;
  words.OrigNet = 280;
  words.OrigNode = 5;
  // 0x0300 without the 0x0200 bit.
  words.Attribute = 0x0100;  // Local; Hold dropped
  const std::string head = "\x01INTL 1:234/56 2:280/5\r\x01TOPT 3\r\x01MSGID: 2:280/5 ";
  const std::string tail = "\r\x01REPLY: " + long_msgid + "\r" + std::string(kBody);
  EXPECT_EQ(MailNames(), (std::vector<std::string>{"2.MSG", "3.MSG"}));
  EXPECT_EQ(Mail("2.MSG"), ExpectedMessageFile("Tolvex 2.21", "Joe Bloggs", "File Request Failed", kStamp.View(),
                                               words, head + "0badcafe" + tail));
  EXPECT_EQ(Mail("3.MSG"), ExpectedMessageFile("Tolvex 2.21", "Joe Bloggs", "File Request Failed", kStamp.View(),
                                               words, head + "0badcaff" + tail));
}

TEST_F(StoreReplyTest, ForALinuxMailerAReplyToANodeStaysOnHold) {
  MsgIdSerials serials(7);
  ReplyTarget target = target_;
  // The requester's point is 0 here, so there is no TOPT line and the attribute stays 0x0310 as
  // passed in. The empty MSGID leaves out the REPLY line.
  target.LinuxMailer = LinuxMailerReplies{{{2, 280, 12, 0}, {2, 280, 5, 0}}, "", &serials};
  StoreReply(target, MakeReplyHeader(PointRequest(), "C:\\F\\X.ZIP", 0x0310, kStamp),
             NewBodyChunks(Text255::Cut(kBody)));
  ExpectedWords words;
  words.DestZone = 2;
  words.DestNet = 280;
  words.DestNode = 12;
  words.OrigZone = 2;
  words.OrigNet = 280;
  words.OrigNode = 5;
  words.Attribute = 0x0310;
  EXPECT_EQ(Mail("2.MSG"), ExpectedMessageFile("Tolvex 2.21", "Joe Bloggs", "C:\\F\\X.ZIP", kStamp.View(), words,
                                               "\x01INTL 2:280/12 2:280/5\r\x01MSGID: 2:280/5 00000007\r" +
                                                   std::string(kBody)));
}

TEST_F(StoreReplyTest, NumbersFollowEachOtherReplyByReply) {
  Present({57});
  Store();
  // The first reply now counts as the highest message, so this one gets 59.
  Store();
  EXPECT_EQ(Mail("58.MSG"), ReplyFile());
  EXPECT_EQ(Mail("59.MSG"), ReplyFile());
}

TEST_F(StoreReplyTest, ANumberTakenMeanwhileGivesTheNextOne) {
  ASSERT_TRUE(platform::FaultHooksAvailable());
  Present({57});
  // Both rules are used up by a single Store(): 58 is lost at its link, then 59 at its own, and 60
  // goes through.
  StoredMeanwhile("58.MSG");
  StoredMeanwhile("59.MSG");
  Store();
  EXPECT_EQ(Mail("58.MSG"), "meanwhile");
  EXPECT_EQ(Mail("59.MSG"), "meanwhile");
  EXPECT_EQ(Mail("60.MSG"), ReplyFile());
  ExpectUntouched({57});
}

// A 58.msg that appears between the publisher's check and its link is the message 58: ours
// backs off to 59, still in the target's capitals.
TEST_F(StoreReplyTest, ANumberTakenMeanwhileInOtherLetterCaseGivesTheNextOne) {
  ASSERT_TRUE(platform::FaultHooksAvailable());
  Present({57});
  // The rule waits for the link of 58.MSG but writes 58.msg. On a file system that tells letter
  // case apart the two names do not collide, so the link alone would not notice the other message.
  platform::AddFaultRule({platform::FaultOp::kLink, "58.MSG", 1, 0, false,
                          [this] { WriteMail("58.msg", "meanwhile"); }});
  Store();
  EXPECT_EQ(Mail("58.msg"), "meanwhile");
  // Two files for message 58 must not remain, so our spelling has to be gone once the store has
  // moved on to 59.
  EXPECT_FALSE(testing::FileExists(mail_ + "/58.MSG"));
  EXPECT_EQ(Mail("59.MSG"), ReplyFile());
}

struct GapCase {
  std::vector<int> present;
  int expected;
};

TEST_F(StoreReplyTest, AboveTheLargestNumberTakesTheLowestFreeFromTwo) {
  // 32767 is the largest number, so with it present the search goes upward from 2. In the second
  // case 2 and 3 are taken and 4 is free; the gap at 0 or 1 in the other cases is passed over.
  const GapCase cases[] = {
      {{32767}, 2},                 // 0 and 1 are never reused
      {{0, 1, 2, 3, 5, 32767}, 4},  // the lowest gap, not the highest
      {{2, 3, 4, 32766, 32767}, 5},
  };
  for (const GapCase& c : cases) {
    testing::TempDir world;
    SCOPED_TRACE("lowest free " + DecimalText(c.expected));
    std::string folder = world.MakeFolder("mail");
    for (int n : c.present) world.Write("mail/" + DecimalText(n) + ".MSG", "other " + DecimalText(n));
    StoreReply(TargetIn(Text255::Cut(folder)), Reply(), NewBodyChunks(Text255::Cut(kBody)));
    EXPECT_EQ(testing::ReadFileBytes(folder + "/" + DecimalText(c.expected) + ".MSG"), ReplyFile());
    // A reply put over an existing message would keep the file count plausible, so the contents
    // are compared too.
    for (int n : c.present) {
      EXPECT_EQ(testing::ReadFileBytes(folder + "/" + DecimalText(n) + ".MSG"), "other " + DecimalText(n));
    }
    EXPECT_EQ(testing::ListFolder(folder).size(), c.present.size() + 1);
  }
}

TEST_F(StoreReplyTest, RunningOutAboveMeanwhileFallsBackToTheLowestGap) {
  ASSERT_TRUE(platform::FaultHooksAvailable());
  // The first choice is 32766 + 1 = 32767. Once that is taken there is no number above, and the
  // retry has to change over to the search from 2.
  Present({32766});
  StoredMeanwhile("32767.MSG");
  Store();
  EXPECT_EQ(Mail("32767.MSG"), "meanwhile");
  EXPECT_EQ(Mail("2.MSG"), ReplyFile());
}

TEST_F(StoreReplyTest, AGapTakenMeanwhileGivesTheNextGap) {
  ASSERT_TRUE(platform::FaultHooksAvailable());
  // The search from 2 finds 3 free, loses it at the link and must go on to 4 instead of giving up.
  Present({2, 32767});
  StoredMeanwhile("3.MSG");
  Store();
  EXPECT_EQ(Mail("3.MSG"), "meanwhile");
  EXPECT_EQ(Mail("4.MSG"), ReplyFile());
  ExpectUntouched({2, 32767});
}

TEST_F(StoreReplyTest, AFullFolderEndsTheRun) {
  // Numbers 2 to 32767 make 32766 files. 0 and 1 stay free on purpose: the store must report a
  // full folder rather than use them.
  PresentEmpty(2, 32767);
  // The statement runs in a child process, so the exit does not end the test program. In the
  // pattern four backslashes stand for one in the message: two for the C++ literal, two for the
  // regular expression.
  EXPECT_EXIT(
      {
        ReportStatusRowOnFailure();
        Store();
      },
      ::testing::ExitedWithCode(5),
      RuntimeErrorPattern(5) +
          ".*tolvex: cannot store reply \"File Request Failed\" to Joe Bloggs: no free message "
          "number in C:\\\\FD\\\\MAIL");
  // The child worked on the same folder on disk, so a file it had added would be counted here.
  EXPECT_EQ(MailNames().size(), 32766u);
}

TEST_F(StoreReplyTest, AMessageThatCannotBeCreatedEndsTheRun) {
  // The folder does not exist, which counts as empty when the number is chosen: the text names
  // message 2, and the run ends at the creation with code 3.
  EXPECT_EXIT(
      {
        ReportStatusRowOnFailure();
        StoreReply(TargetIn("C:\\FD\\NOPE"), Reply(), NewBodyChunks(Text255::Cut(kBody)));
      },
      ::testing::ExitedWithCode(3),
      RuntimeErrorPattern(3) +
          ".*tolvex: cannot store reply \"File Request Failed\" to Joe Bloggs as message 2: "
          "create C:\\\\FD\\\\NOPE\\\\2.MSG");
}

TEST_F(StoreReplyTest, ARefusedCreationEndsTheRunWithItsNumber) {
  ASSERT_TRUE(platform::FaultHooksAvailable());
  Present({57});
  // The rule is added inside the child and so does not reach the parent's later work. EACCES is
  // not taken for a number already in use: the run ends with code 5 at 58 and does not try 59.
  EXPECT_EXIT(
      {
        platform::AddFaultRule({platform::FaultOp::kCreate, "58.MSG", 1, EACCES, false, {}});
        ReportStatusRowOnFailure();
        Store();
      },
      ::testing::ExitedWithCode(5),
      RuntimeErrorPattern(5) +
          ".*tolvex: cannot store reply \"File Request Failed\" to Joe Bloggs as message 58: "
          "create C:\\\\FD\\\\MAIL\\\\58.MSG.*Permission denied");
  // The refused store leaves the folder as it was, with no part of a message in it.
  EXPECT_EQ(MailNames(), std::vector<std::string>{"57.MSG"});
}

}  // namespace
}  // namespace tolvex
