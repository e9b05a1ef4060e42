// How each request line is split, searched and answered, and what a delivery counts.

#include <gtest/gtest.h>

#include "e2e/request_fixture.h"

namespace tolvex::e2e {
namespace {

using board::BoardArea;
using board::BoardFile;

// Builds one file of a test area. The fixed 10 is the download count it starts with, so a single
// delivery leaves it at 11. An empty password means that the file has none, and a request that
// still carries a password then fails to get it.
BoardFile File(std::string name, std::string password = "", std::uint8_t flags = 0,
               std::int32_t size = 4096) {
  // The name is copied, not moved: braces are evaluated left to right, and the description at the
  // end still reads it.
  return BoardFile{name, size, 10, flags, std::move(password), "About " + name};
}

BoardArea Area(std::string name, std::uint16_t security, std::vector<BoardFile> files) {
  // The path has to be built before the name is moved from in the next statement.
  std::string path = "C:\\FILES\\" + name;
  return BoardArea{std::move(name), std::move(path), security, std::move(files)};
}

// Takes the area by value, so the change stays in the returned copy and an area shared between
// cases keeps its index.
BoardArea WithoutIndex(BoardArea area) {
  area.has_index = false;
  return area;
}

// A file changed this way is still delivered and counted; only its description is missing from the
// reply.
BoardFile UnendedDescription(BoardFile file) {
  file.description_ends = false;
  return file;
}

// One answer, in the order the replies are stored; area 0 is a failure reply.
struct Answer {
  // Counted from 1 in the order of the board's areas, so area 2 is board.areas[1].
  int area;
  // Counted from 0 within the area, unlike the area number; a failure reply does not use it.
  std::size_t file;
  // The name as the request spelled it, not as the board stores it: "ReadMe.TXT" is expected back
  // for the stored "readme.txt".
  std::string name;
};

// One raise of the counters. It is kept apart from Answer because the two can differ: a file with
// flag 0x20 is counted although no reply is stored for it.
struct Delivery {
  int area;
  std::size_t file;
};

// One request against one set of areas. The last two members have defaults, so a case names a
// sender and a level only when it needs others than Sam Caller and 10.
struct SearchCase {
  const char* what;
  std::vector<BoardArea> areas;
  std::string body;
  std::vector<Answer> answers;
  std::vector<Delivery> deliveries;
  std::string from = "Sam Caller";  // "Sam Caller"/"letmein" is user 1, level 100
  std::string level = "10";         // the default level, for a sender without an account
};

// The table of requests. The areas given in a case are numbered from 1 in their order, and the
// answers stand in the order of the request lines. An escape such as \x1A takes in every hex digit
// after it; in "VAU\x1ALT.ARJ" it ends at the L, which is none.
std::vector<SearchCase> Cases() {
  using namespace std::string_literals;
  // Shared by several cases: TETRIS.ZIP is file 0 without a password, VAULT.ARJ file 1 with
  // "open". Sending "OPEN" gets it too, as passwords compare regardless of case.
  const BoardArea public_files = Area("PUBLIC", 0, {File("TETRIS.ZIP"), File("VAULT.ARJ", "open")});
  // In the first case VAULT.ARJ!OPEN delivers and leaves OPEN set, so the plain TETRIS.ZIP fails,
  // having no password; "TETRIS.ZIP!" empties the password and the file goes out. In the split
  // case the "!" after ABCDEFGHIJKL is the 13th character and splits, while after ABCDEFGHIJKLM it
  // is the 14th and the line stays one name, password and all.
  std::vector<SearchCase> cases = {
      {"password carries over to the lines after it",
       {public_files},
       "VAULT.ARJ!OPEN\rTETRIS.ZIP\rTETRIS.ZIP!\r",
       {{1, 1, "VAULT.ARJ"}, {0, 0, "TETRIS.ZIP"}, {1, 0, "TETRIS.ZIP"}},
       {{1, 1}, {1, 0}}},
      {"a password needs its file to have one",
       {public_files},
       "TETRIS.ZIP!open\rVAULT.ARJ\rVAULT.ARJ!\r",
       {{0, 0, "TETRIS.ZIP"}, {1, 1, "VAULT.ARJ"}, {0, 0, "VAULT.ARJ"}},
       {{1, 1}}},
      {"a \"!\" only splits within the first 13 characters",
       {Area("SPLIT", 0,
             {File("ABCDEFGHIJKLMN!PQRST"), File("ABCDEFGHIJKL", "open"), File("ABCDEFGHIJKLM", "open")})},
       "ABCDEFGHIJKLMN!PQRST\rABCDEFGHIJKL!open\rABCDEFGHIJKLM!open\r",
       {{1, 0, "ABCDEFGHIJKLMN!PQRST"}, {1, 1, "ABCDEFGHIJKL"}, {0, 0, "ABCDEFGHIJKLM!open"}},
       {{1, 0}, {1, 1}}},
      {"a leading \"!\" sets the password and takes the next line whole",
       {Area("ODD", 0, {File("ODD!NAME.ZIP", "OPEN"), File("ODD", "NAME.ZIP")})},
       "!open\rODD!NAME.ZIP\r",
       {{1, 0, "ODD!NAME.ZIP"}},
       {{1, 0}}},
      {"an empty last line is searched as the empty name",
       {public_files},
       "TETRIS.ZIP\r\r",
       {{1, 0, "TETRIS.ZIP"}, {0, 0, ""}},
       {{1, 0}}},
      {"a password-only last line is answered for the empty name",
       {public_files},
       "TETRIS.ZIP\r!open\r",
       {{1, 0, "TETRIS.ZIP"}, {0, 0, ""}},
       {{1, 0}}},
      {"0x1A ends the list inside its line",
       {public_files},
       "TETRIS.ZIP\rVAU\x1ALT.ARJ!open\rTETRIS.ZIP\r",
       {{1, 0, "TETRIS.ZIP"}, {0, 0, "VAU"}},
       {{1, 0}}},
      {"names are no patterns and keep their blanks",
       {public_files},
       "TETRIS.ZIP \rTETRIS.*\rTETRIS.Z?P\r",
       {{0, 0, "TETRIS.ZIP "}, {0, 0, "TETRIS.*"}, {0, 0, "TETRIS.Z?P"}},
       {}},
      {"names compare regardless of case and reply as written",
       {Area("CASES", 0, {File("readme.txt")})},
       "ReadMe.TXT\r",
       {{1, 0, "ReadMe.TXT"}},
       {{1, 0}}},
      {"the first area that delivers ends the walk",
       {Area("ONE", 0, {File("OTHER.ZIP")}), Area("TWO", 0, {File("DUP.ZIP")}),
        Area("THREE", 0, {File("X.ZIP")}), Area("FOUR", 0, {}), Area("FIVE", 0, {File("DUP.ZIP")})},
       "DUP.ZIP\r",
       {{2, 0, "DUP.ZIP"}},
       {{2, 0}}},
      {"a blocked file lets the walk go on to the next area",
       {Area("ONE", 0, {File("DUP.ZIP", "", 0x01)}), Area("TWO", 0, {File("DUP.ZIP")})},
       "DUP.ZIP\r",
       {{2, 0, "DUP.ZIP"}},
       {{2, 0}}},
      {"the same name twice in one area goes twice",
       {Area("TWINS", 0, {File("TWIN.ZIP"), File("OTHER.ZIP"), File("TWIN.ZIP", "", 0, 3000)})},
       "Twin.Zip\r",
       {{1, 0, "Twin.Zip"}, {1, 2, "Twin.Zip"}},
       {{1, 0}, {1, 2}}},
      {"flags: 0x01 and 0x08 block, 0x20 counts without a reply, the rest do nothing",
       {Area("FLAGS", 0,
             {File("F01", "", 0x01), File("F02", "", 0x02), File("F04", "", 0x04), File("F08", "", 0x08),
              File("F10", "", 0x10), File("F20", "", 0x20), File("F40", "", 0x40), File("F80", "", 0x80)})},
       "F01\rF02\rF04\rF08\rF10\rF20\rF40\rF80\r",
       {{0, 0, "F01"}, {1, 1, "F02"}, {1, 2, "F04"}, {0, 0, "F08"}, {1, 4, "F10"}, {1, 6, "F40"}, {1, 7, "F80"}},
       {{1, 1}, {1, 2}, {1, 4}, {1, 5}, {1, 6}, {1, 7}}},
      {"a blocked file is blocked with its password too",
       {Area("FLAGS", 0, {File("LOCKED.ZIP", "key", 0x08 | 0x20)})},
       "LOCKED.ZIP!key\r",
       {{0, 0, "LOCKED.ZIP"}},
       {}},
      {"level 50 searches an area of 50 and skips one of 51",
       {Area("ABOVE", 51, {File("LEVEL.ZIP"), File("ONLY51.ZIP")}), Area("EXACT", 50, {File("LEVEL.ZIP")})},
       "LEVEL.ZIP\rONLY51.ZIP\r",
       {{2, 0, "LEVEL.ZIP"}, {0, 0, "ONLY51.ZIP"}},
       {{2, 0}},
       "Stranger",
       "50"},
      {"level -1 searches no area",
       {Area("FREE", 0, {File("FREE.ZIP")})},
       "FREE.ZIP\r",
       {{0, 0, "FREE.ZIP"}},
       {},
       "Stranger",
       "-1"},
      {"an area of 65535 opens to 65535 only",
       {Area("TOP", 65535, {File("TOP.ZIP")})},
       "TOP.ZIP\r",
       {{0, 0, "TOP.ZIP"}},
       {},
       "Stranger",
       "65534"},
      {"an area without an index is passed over",
       {WithoutIndex(Area("NOINDEX", 0, {File("MISSING.ZIP")})), Area("NEXT", 0, {File("MISSING.ZIP")})},
       "MISSING.ZIP\r",
       {{2, 0, "MISSING.ZIP"}},
       {{2, 0}}},
      {"a sender without an account gets a file; no user is counted",
       {public_files},
       "TETRIS.ZIP\r",
       {{1, 0, "TETRIS.ZIP"}},
       {{1, 0}},
       "Stranger",
       "0"},
      {"a long subject is cut to 71 characters",
       {Area("A_VERY_LONG_AREA_NAME_OF_39_CHARACTERS__", 0, {File("ABCDEFGHIJKLMNOPQRSTUVWXYZ.ZIP")})},
       "abcdefghijklmnopqrstuvwxyz.zip\r",
       {{1, 0, "abcdefghijklmnopqrstuvwxyz.zip"}},
       {{1, 0}}},
      {"a description the TXT file does not end is left out",
       {Area("OPEN", 0, {File("FIRST.ZIP"), UnendedDescription(File("LAST.ZIP"))})},
       "LAST.ZIP\rFIRST.ZIP\r",
       {{1, 1, "LAST.ZIP"}, {1, 0, "FIRST.ZIP"}},
       {{1, 1}, {1, 0}}},
      {"an empty FILES.RA answers every name as not found", {}, "TETRIS.ZIP\r", {{0, 0, "TETRIS.ZIP"}}, {}},
  };
  return cases;
}

class RequestSearchTest : public RequestRunTest {};

TEST_F(RequestSearchTest, EachLineIsAnsweredAsTheBoardAllows) {
  for (const SearchCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    board::Board board = StandardBoard();
    // Only the areas are replaced; the users of the standard board stay, so Sam Caller keeps his
    // account and level.
    board.areas = c.areas;
    MsgHeader request = RequestHeader(c.from, "letmein");
    board.messages.push_back(RequestMessage("12.MSG", request, c.body));
    RequestWorld world(board);

    // The level passed here decides only for "Stranger"; Sam Caller is searched at his account's
    // 100 whatever the case says.
    testing::ProgramResult result = world.Run(AtLevel(c.level));

    EXPECT_EQ(result.exit_status, 0) << result.err;
    Outcome expected = Untouched(board);
    expected.netmail.erase("12.MSG");
    int number = 13;  // above the request's number
    // Numbers go to stored replies only. In the flags case F10 is 17.MSG and F40 is 18.MSG,
    // because F20 between them gets no reply and takes no number.
    for (const Answer& answer : c.answers) {
      std::string msg = std::to_string(number++) + ".MSG";
      if (answer.area == 0) {
        AddFailureReply(expected, msg, request, answer.name);
      } else {
        AddAttachReply(expected, msg, request, answer.area, answer.name, answer.file);
      }
    }
    // An index into board.users; -1 means that only the file's count is raised and no user's.
    int user = c.from == "Sam Caller" ? 1 : -1;
    // A loop of its own, not part of the one above, so that deliveries without a reply are counted
    // as well.
    for (const Delivery& delivery : c.deliveries) CountDelivery(expected, delivery.area, delivery.file, user);
    ExpectOutcome(world, expected);
  }
}

// The kilobytes are the size divided by 1024, the rest dropped; the counters are 32 bits
// and the download count of a file 16 bits, and both wrap.
TEST_F(RequestSearchTest, ADeliveryRaisesTheCountersByWholeKilobytes) {
  board::Board board = StandardBoard();
  // The highest 32-bit value: the first delivery takes it to 0 and the second to 1.
  board.users[1].download_count = 0xFFFFFFFFu;
  // 1500000 / 1024 is 1464 with a rest, and 1023 / 1024 is 0. Dividing the sum of both sizes would
  // give 1465, so the totals below also show that each file is divided by itself.
  board.areas = {Area("BIG", 0, {File("BIG.ZIP", "", 0, 1500000), File("SMALL.ZIP", "", 0, 1023)})};
  board.areas[0].files[1].times_downloaded = 65535;
  MsgHeader request = RequestHeader("Sam Caller", "letmein");
  board.messages.push_back(RequestMessage("12.MSG", request, "BIG.ZIP\rSMALL.ZIP\r"));
  RequestWorld world(board);

  testing::ProgramResult result = world.Run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  Outcome expected = Untouched(board);
  expected.netmail.erase("12.MSG");
  AddAttachReply(expected, "13.MSG", request, 1, "BIG.ZIP", 0);
  AddAttachReply(expected, "14.MSG", request, 1, "SMALL.ZIP", 1);
  // A reference into the expected board. The totals are written out here instead of calling
  // CountDelivery, so wrapping and rounding are held against plain numbers.
  board::BoardUser& sam = expected.board.users[1];
  sam.download_count = 1;  // 0xFFFFFFFF + 2
  sam.download_kb_a = 3400 + 1464;
  sam.download_kb_b = 3300 + 1464;
  expected.board.areas[0].files[0].times_downloaded = 11;
  // 65535 + 1 in 16 bits.
  expected.board.areas[0].files[1].times_downloaded = 0;
  ExpectOutcome(world, expected);
}

// The password is emptied for every request, not only at the start of the run.
TEST_F(RequestSearchTest, APasswordDoesNotCarryOverToTheNextRequest) {
  board::Board board = StandardBoard();
  MsgHeader first = RequestHeader("Sam Caller", "letmein");
  MsgHeader second = RequestHeader("Tom Other", "tom");
  board.messages.push_back(RequestMessage("12.MSG", first, "VAULT.ARJ!open\r"));
  // A plain file shows a password left over: were "open" still set, TETRIS.ZIP would be refused
  // and 15.MSG would be a failure reply.
  board.messages.push_back(RequestMessage("13.MSG", second, "TETRIS.ZIP\r"));
  RequestWorld world(board);

  testing::ProgramResult result = world.Run();

  EXPECT_EQ(result.exit_status, 0) << result.err;
  Outcome expected = Untouched(board);
  expected.netmail.erase("12.MSG");
  expected.netmail.erase("13.MSG");
  // Both replies go above 13.MSG, the highest number in the folder, and not merely above the
  // request they answer.
  AddAttachReply(expected, "14.MSG", first, 3, "VAULT.ARJ", 1);
  CountDelivery(expected, 3, 1, 1);
  AddAttachReply(expected, "15.MSG", second, 3, "TETRIS.ZIP", 0);
  // Counted for Tom Other, user 2, while the delivery before it went to Sam Caller, user 1.
  CountDelivery(expected, 3, 0, 2);
  ExpectOutcome(world, expected);
}

}  // namespace
}  // namespace tolvex::e2e
