#pragma once
// A test request: a netmail to Tolvex such as a remote system would send, stored in a
// netmail folder by the program's own message writer, so a sysop can check a board at any
// time. The next run answers it like any other request: its files are counted, and its
// replies are held for the address it names.

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "msgstore/msg_header.h"
#include "replies/date_stamp.h"

namespace tolvex::test_request {

// A FidoNet address, zone:net/node with an optional .point.
struct FtnAddress {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
};
std::optional<FtnAddress> ParseAddress(std::string_view text);

struct TestRequest {
  std::string from;      // the requester's name, as the BBS account spells it
  FtnAddress origin;     // where the requester's system is: the replies go there
  FtnAddress board;      // the board's own address: the replies come from it
  std::string password;  // the requester's BBS password, the request's subject
  std::vector<std::string> names;  // one requested file a line, "NAME" or "NAME!PASSWORD"
};

// Why the request cannot be stored as a request the program reads back whole; empty
// when it can.
std::string TestRequestProblem(const TestRequest& request);

// The header: from the requester at origin to Tolvex at board, the password as subject,
// private and local.
MsgHeader TestRequestHeader(const TestRequest& request, const DateStampText& stamp);
// One name a line, each ended by CR, then a tear line.
std::string TestRequestBody(const TestRequest& request);

// Stores the request by the numbering the replies take (the number after the folder's
// highest; 1 in an empty folder), never over another message. The stored file's name, or none with *problem set.
std::optional<std::string> StoreTestRequest(std::string_view folder, const TestRequest& request,
                                            std::string* problem);

// The command: options, folder and names; the password from --password or, with
// --password-stdin, from the first line of in. Says what it stored on out, problems on
// err. Returns the exit status: 0, 1 when nothing could be stored, 2 for a usage error.
int RunTestRequestTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                       std::ostream& err);

}  // namespace tolvex::test_request
