#pragma once
// The two ends of a reply as a Linux tosser needs them in kludge lines: it takes zone and
// point only from INTL, FMPT and TOPT, never from the header's words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgstore/msg_header.h"

namespace tolvex {

struct FtnAddress {
  std::uint16_t Zone = 0;
  std::uint16_t Net = 0;
  std::uint16_t Node = 0;
  std::uint16_t Point = 0;
  bool operator==(const FtnAddress&) const = default;
};

struct ReplyAddresses {
  FtnAddress Requester;  // where the reply goes, the requester's point included
  FtnAddress Ours;       // where it leaves from: the node the request was sent to, point 0
  bool operator==(const ReplyAddresses&) const = default;
};

// "zone:net/node" with each number 0..65535 and nothing else; none otherwise.
std::optional<FtnAddress> ParseFtnNode(std::string_view text);
// "zone:net/node", without the point.
std::string FtnNodeText(const FtnAddress& address);

// From the request's kludge lines as read (each from its 0x01 to before its CR): the
// requester's zone, net and node from the origin of its INTL and its point from FMPT; our
// zone, net and node from the destination of its INTL. Where a kludge is missing or
// malformed, the request header's words stand in. The request's TOPT is not used: replies
// leave from the node itself.
ReplyAddresses AddressesOfRequest(const MsgHeader& request, const std::vector<std::string>& kludges);

// The text after "MSGID:" (and the blanks after it) of the first MSGID kludge, verbatim;
// empty when there is none.
std::string RequestMsgId(const std::vector<std::string>& kludges);

}  // namespace tolvex
