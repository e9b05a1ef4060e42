/*
 * Checks the header made for a reply and the status line shown while a reply is written. The
 * header tests build a request, pass it through MakeReplyHeader and compare the fields that come
 * back. The progress tests read the screen cell by cell: ShowReplyStart draws the row and leaves
 * the cursor where ShowReplyDone goes on writing, so the two calls must come in that order.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/status_console.h"
#include "msgstore/msg_header.h"
#include "replies/failure_reply.h"
#include "replies/file_attach_reply.h"
#include "replies/reply_envelope.h"
#include "reply_fixture.h"

namespace tolvex {
namespace {

const DateStampText kStamp = "23 Dec 26  10:00:00";

TEST(ReplyHeaderTest, AnswersAPointFromTheNodeItWasSentTo) {
  MsgHeader request = PointRequest();
  MsgHeader reply = MakeReplyHeader(request, "File Request Failed", 0x0300, kStamp);

  MsgHeader expected;  // every word not named stays 0: TimesRead, Cost, ReplyTo, NextReply
  expected.FromUserName.Assign("Tolvex 2.21");
  expected.ToUserName.Assign("Joe Bloggs");
  expected.Subject.Assign("File Request Failed");
  expected.DateTime.Assign(kStamp);
  expected.DestZone = 2;
  expected.DestNet = 280;
  expected.DestNode = 5;
  expected.DestPoint = 7;  // the requester's point
  expected.OrigZone = 3;
  expected.OrigNet = 281;
  expected.OrigNode = 10;
  expected.OrigPoint = 0;  // not the request's DestPoint 9
  expected.Attribute = 0x0300;
  EXPECT_EQ(reply, expected);
}

TEST(ReplyHeaderTest, KeepsAFullLengthSenderAndCutsTheSubject) {
  MsgHeader request;
  request.FromUserName.Assign(std::string(35, 'N'));
  // 3 + 80 = 83 characters. The subject field is 72 bytes with its closing NUL, so 71 are kept;
  // the 35-character name just fits its 36 bytes.
  std::string subject = "C:\\" + std::string(80, 'p');
  MsgHeader reply = MakeReplyHeader(request, Text255::Cut(subject), 0x0310, kStamp);
  EXPECT_EQ(reply.ToUserName.Str(), std::string(35, 'N'));
  EXPECT_EQ(reply.Subject.Str(), subject.substr(0, 71));
  EXPECT_EQ(reply.DateTime.Str(), "23 Dec 26  10:00:00");
}

class ReplyProgressTest : public BoardTest {};

TEST_F(ReplyProgressTest, RewritesTheStatusLineInLightRed) {
  // What the status line held before: longer than the progress line, in another colour.
  MoveCursor(1, kStatusLine);
  SetForeground(7);
  WriteText(std::string(79, 'x'));

  ShowReplyStart(kFailureLeadIn, "Joe Bloggs");
  const std::string started = " \xFE Writing Failure Message to Joe Bloggs ...";
  EXPECT_EQ(ScreenRowText(kStatusLine), started);
  EXPECT_EQ(CursorRow(), kStatusLine);
  // The text is 44 characters, column 45 is the blank and the cursor waits in column 46, where
  // "Done!" will start.
  EXPECT_EQ(CursorColumn(), static_cast<int>(started.size()) + 2);  // after the blank
  for (int column = 1; column <= static_cast<int>(started.size()) + 1; ++column) {
    EXPECT_EQ(ScreenAt(column, kStatusLine).colour, 12) << "column " << column;
  }
  EXPECT_EQ(ScreenAt(started.size() + 2, kStatusLine).ch, ' ');  // cleared, not left 'x'

  ShowReplyDone();
  EXPECT_EQ(ScreenRowText(kStatusLine), started + " Done!");
  EXPECT_EQ(ScreenAt(started.size() + 2, kStatusLine).colour, 12);
  // Column 50, the "!" of "Done!"; together with column 46 this checks both ends of the added word
  // for the colour.
  EXPECT_EQ(ScreenAt(started.size() + 6, kStatusLine).colour, 12);
}

TEST_F(ReplyProgressTest, LeadInsOpenWithTheStepMarker) {
  ShowReplyStart(kFileAttachLeadIn, std::string(35, 'N'));
  EXPECT_EQ(ScreenRowText(kStatusLine),
            " \xFE Writing FileAttach Message to " + std::string(35, 'N') + " ...");
}

}  // namespace
}  // namespace tolvex
