/*
 * Puts the kludge lines into one string; the caller supplies a fresh serial for each reply, since
 * nothing is remembered here.
 */
#include "replies/reply_kludges.h"

#include "replies/msgid_serial.h"

namespace tolvex {

std::string ReplyKludgeLines(const ReplyAddresses& addresses, std::uint32_t serial,
                             std::string_view request_msgid) {
  const std::string ours = FtnNodeText(addresses.Ours);
  std::string lines = "\x01INTL " + FtnNodeText(addresses.Requester) + " " + ours + "\r";
  if (addresses.Requester.Point != 0) lines += "\x01TOPT " + std::to_string(addresses.Requester.Point) + "\r";
  lines += "\x01MSGID: " + ours + " " + SerialText(serial) + "\r";
  std::string reply_to;
  for (char c : request_msgid) {
    if (c != '\0') reply_to.push_back(c);
  }
  // Tested after the NULs are gone, so a MSGID of NULs alone gives no REPLY line.
  if (!reply_to.empty()) lines += "\x01REPLY: " + reply_to + "\r";
  return lines;
}

}  // namespace tolvex
