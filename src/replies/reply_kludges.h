#pragma once
// The kludge lines that start a reply's body when its mail leaves through a Linux tosser
// and mailer, so the tosser packs it for the requester's zone and point and the requester
// can tie it to its request.

#include <cstdint>
#include <string>
#include <string_view>

#include "replies/reply_addresses.h"

namespace tolvex {

// Each ended by CR, in this order: "\x01INTL <requester> <ours>"; "\x01TOPT <point>" when
// the requester is a point (no FMPT: the reply leaves from the node); "\x01MSGID: <ours>
// <serial>"; and "\x01REPLY: " + request_msgid when the request carried a MSGID (its NUL
// bytes dropped, so readers that stop at a NUL see the whole body).
std::string ReplyKludgeLines(const ReplyAddresses& addresses, std::uint32_t serial,
                             std::string_view request_msgid);

}  // namespace tolvex
