/*
 * Checks how message numbers are read from file names and how the lowest, the highest and the next
 * number above a given one are found, with -1 as the answer for none. The first tests feed names
 * from memory through FedListing, which fixes the listing order; the folder tests ask the same
 * questions of real files through a DOS path. Between a change on disk and the next question, the
 * folder tests that repeat a look call CountWaitAsOperation.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "msgstore/msg_numbering.h"
#include "platform/fault_hooks.h"
#include "msg_fixture.h"

namespace tolvex {
namespace {

using Names = std::vector<std::string>;

// A FedListing is used up as it is walked, so this helper and the two below build a fresh one for
// each question.
MsgNumber Lowest(const Names& names) {
  FedListing listing(names);
  return LowestMsgNumber(listing);
}
MsgNumber Highest(const Names& names) {
  FedListing listing(names);
  return HighestMsgNumber(listing);
}
MsgNumber Above(const Names& names, MsgNumber n) {
  FedListing listing(names);
  return NextMsgNumberAbove(listing, n);
}

// A name converts whole or not at all: 12A gives no number rather than 12. A dollar sign marks
// hexadecimal, so $1F is 16 + 15 = 31, and both ends of the range, 0 and 32767, are accepted.
TEST(MsgNumberOfNameTest, TheBaseConvertsWithinZeroTo32767) {
  struct Case {
    const char* name;
    std::optional<MsgNumber> number;
  } cases[] = {
      {"12.MSG", 12},       {"12.msg", 12},     {"007.MSG", 7},
      {"0.MSG", 0},         {"32767.MSG", 32767}, {" 5.MSG", 5},
      {"+5.MSG", 5},        {"$1F.MSG", 31},    {"NOTES.MSG", std::nullopt},
      {"12A.MSG", std::nullopt}, {".MSG", std::nullopt}, {"MSG", std::nullopt},
      // Outside the numbers this system writes or can walk to: passed over.
      {"-1.MSG", std::nullopt}, {"-3.MSG", std::nullopt}, {"32768.MSG", std::nullopt},
      {"65535.MSG", std::nullopt}, {"$FFFF.MSG", std::nullopt}, {"99999999999.MSG", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(MsgNumberOfName(c.name), c.number) << c.name;
}

TEST(MsgNumberingTest, AnswersTheThreeQuestionsOverAListing) {
  const Names folder = {"12.MSG", "NOTES.MSG", "3.MSG", "7.MSG"};
  EXPECT_EQ(Lowest(folder), 3);
  EXPECT_EQ(Highest(folder), 12);
  struct Above {
    // The starting number need not be in the listing: above 4 comes 7, and -1 works as a start
    // below everything, giving 3.
    MsgNumber n, next;
  } aboves[] = {{0, 3}, {3, 7}, {4, 7}, {7, 12}, {12, -1}, {32767, -1}, {-1, 3}};
  // The local struct Above hides the helper of the same name, so the call has to be qualified.
  for (const auto& a : aboves) EXPECT_EQ(tolvex::Above(folder, a.n), a.next) << "above " << a.n;
}

TEST(MsgNumberingTest, NoMessageGivesMinusOneFromAll) {
  for (const Names& names : {Names{}, Names{"NOTES.MSG", "README.MSG", "-4.MSG"}}) {
    EXPECT_EQ(Lowest(names), -1);
    EXPECT_EQ(Highest(names), -1);
    EXPECT_EQ(Above(names, 0), -1);
  }
}

TEST(MsgNumberingTest, TheLowestStopsAtOneWhateverIsListedAfterIt) {
  // A 1 ends the walk, so a 0 counts only when it is listed before the 1; the two orders therefore
  // give different answers.
  EXPECT_EQ(Lowest({"5.MSG", "1.MSG", "0.MSG"}), 1);
  EXPECT_EQ(Lowest({"5.MSG", "0.MSG", "1.MSG"}), 0);
  FedListing listing({"4.MSG", "1.MSG", "0.MSG", "2.MSG"});
  EXPECT_EQ(LowestMsgNumber(listing), 1);  // the 0 after the 1 is not seen
}

TEST(MsgNumberingTest, TheNextAboveStopsAtTheNumberRightAbove) {
  FedListing listing({"9.MSG", "NOTES.MSG", "5.MSG", "6.MSG", "2.MSG"});
  // 9 is listed first and is also above 4, so taking the first larger number would be wrong; 5 is
  // n + 1 and nothing can lie closer.
  EXPECT_EQ(NextMsgNumberAbove(listing, 4), 5);
  // At the top of the 16-bit range, n + 1 wraps: nothing lies above.
  FedListing top({"32767.MSG", "5.MSG"});
  EXPECT_EQ(NextMsgNumberAbove(top, 32767), -1);
  EXPECT_EQ(Above({"9.MSG", "32767.MSG"}, 32766), 32767);
}

TEST(MsgNumberingTest, OutOfRangeNamesAreSkippedNotTakenAsTheEnd) {
  // 65535 and $FFFF would read as -1 in 16 bits and end the listing; 32768 as -32768.
  const Names names = {"65535.MSG", "$FFFF.MSG", "32768.MSG", "-2.MSG",
                       "4.MSG",     "70000.MSG", "9.MSG"};
  EXPECT_EQ(Lowest(names), 4);
  EXPECT_EQ(Highest(names), 9);
  EXPECT_EQ(Above(names, 4), 9);
  EXPECT_EQ(Above(names, 0), 4);
}

TEST(MsgNumberingTest, ListingOrderDoesNotChangeHighestOrNext) {
  Names names = {"3.MSG", "7.MSG", "12.MSG", "40.MSG", "8.MSG"};
  // next_permutation returns false when it wraps round to sorted order, so starting from there is
  // what makes the loop cover all 120 orders of the five names.
  std::sort(names.begin(), names.end());
  do {
    ASSERT_EQ(Highest(names), 40);
    ASSERT_EQ(Above(names, 7), 8);
    ASSERT_EQ(Above(names, 12), 40);
    ASSERT_EQ(Lowest(names), 3);
  } while (std::next_permutation(names.begin(), names.end()));
}

using MsgNumberingFolderTest = MailFolderTest;

TEST_F(MsgNumberingFolderTest, AnswersOverTheRealFolderInAnyLetterCase) {
  Write("3.MSG", "");
  Write("7.Msg", "");
  Write("12.msg", "");
  Write("NOTES.MSG", "");
  Write("20.TXT", "");
  world_.MakeFolder("c/fd/mail/90.MSG");  // a folder is not a message
  // A trailing backslash, lower case and forward slashes must all reach the same folder.
  for (const char* folder : {"C:\\FD\\MAIL", "C:\\FD\\MAIL\\", "c:\\fd\\mail", "C:/FD/MAIL"}) {
    EXPECT_EQ(LowestMsgNumber(Text255::Cut(folder)), 3) << folder;
    EXPECT_EQ(HighestMsgNumber(Text255::Cut(folder)), 12) << folder;
    EXPECT_EQ(NextMsgNumberAbove(Text255::Cut(folder), 0), 3) << folder;
    EXPECT_EQ(NextMsgNumberAbove(Text255::Cut(folder), 3), 7) << folder;
    EXPECT_EQ(NextMsgNumberAbove(Text255::Cut(folder), 7), 12) << folder;
    EXPECT_EQ(NextMsgNumberAbove(Text255::Cut(folder), 12), -1) << folder;
  }
}

TEST_F(MsgNumberingFolderTest, EmptyAndMissingFoldersHaveNoMessages) {
  world_.MakeFolder("c/fd/mail/9.MSG");
  Write("NOTES.MSG", "");
  // In turn: a folder holding no numbered file, a missing folder, an unmapped drive and a path
  // that names a file. All give the plain -1 of an empty folder.
  for (const char* folder :
       {"C:\\FD\\MAIL", "C:\\FD\\NOWHERE", "Q:\\UNMAPPED", "C:\\FD\\MAIL\\NOTES.MSG"}) {
    EXPECT_EQ(LowestMsgNumber(Text255::Cut(folder)), -1) << folder;
    EXPECT_EQ(HighestMsgNumber(Text255::Cut(folder)), -1) << folder;
    EXPECT_EQ(NextMsgNumberAbove(Text255::Cut(folder), 0), -1) << folder;
  }
}

TEST_F(MsgNumberingFolderTest, LeadingZerosAndOutOfRangeNamesOnDisk) {
  Write("007.MSG", "");
  Write("65535.MSG", "");
  Write("-1.MSG", "");
  EXPECT_EQ(LowestMsgNumber(folder_), 7);
  EXPECT_EQ(HighestMsgNumber(folder_), 7);
  EXPECT_EQ(NextMsgNumberAbove(folder_, 6), 7);
}

// Each change another program makes is followed by a file operation of the run's own (or
// a wait) before the run looks again; the test marks that moment.
TEST_F(MsgNumberingFolderTest, EveryCallSeesTheFolderAsItIsNow) {
  // Looking before the first write gives the run an early answer, which would show up below if it
  // were reused after the folder changed.
  EXPECT_EQ(HighestMsgNumber(folder_), -1);
  Write("4.MSG", "");
  platform::CountWaitAsOperation();
  EXPECT_EQ(HighestMsgNumber(folder_), 4);
  Write("2.MSG", "");
  platform::CountWaitAsOperation();
  EXPECT_EQ(LowestMsgNumber(folder_), 2);
  ASSERT_EQ(::unlink((mail_ + "/4.MSG").c_str()), 0);
  platform::CountWaitAsOperation();
  EXPECT_EQ(NextMsgNumberAbove(folder_, 2), -1);
}

TEST_F(MsgNumberingFolderTest, ReadOnlyFilesAreStillMessages) {
  testing::SetMode(Write("5.MSG", ""), 0444);
  EXPECT_EQ(HighestMsgNumber(folder_), 5);
}

}  // namespace
}  // namespace tolvex
