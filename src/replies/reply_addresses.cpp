/*
 * Works out both ends of a reply from the request. AddressesOfRequest starts from the header's
 * words, lets a well-formed INTL replace zone, net and node, and lets FMPT set the point last.
 * KludgeValue finds the lines and ParseWord checks each number, so a malformed kludge changes
 * nothing.
 */
#include "replies/reply_addresses.h"

#include <charconv>

namespace tolvex {
namespace {

// The rest of the first kludge line of that keyword ("\x01INTL" + blank), if any.
std::optional<std::string_view> KludgeValue(const std::vector<std::string>& kludges,
                                            std::string_view keyword) {
  for (const std::string& line : kludges) {
    std::string_view text(line);
    if (text.size() < keyword.size() + 1 || text[0] != '\x01') continue;
    text.remove_prefix(1);
    if (text.substr(0, keyword.size()) != keyword) continue;
    text.remove_prefix(keyword.size());
    // A keyword that ends in a colon needs no blank after it, so "MSGID:x" is accepted.
    if (!text.empty() && text[0] != ' ' && keyword.back() != ':') continue;  // "INTLX" is not INTL
    while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
    // The view points into the caller's kludge strings and is good only while they live unchanged.
    return text;
  }
  return std::nullopt;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The whole text must be digits: "-1", "5 " and "65536" are refused, and value is then left as it
// was.
bool ParseWord(std::string_view text, std::uint16_t* value) {
  if (text.empty()) return false;
  unsigned parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed > 0xFFFF) return false;
  *value = static_cast<std::uint16_t>(parsed);
  return true;
}

}  // namespace

std::optional<FtnAddress> ParseFtnNode(std::string_view text) {
  std::size_t colon = text.find(':');
  std::size_t slash = text.find('/');
  // Text after the node is not split off, so "1:2/3.4" fails because "3.4" is no number.
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return std::nullopt;
  FtnAddress address;
  if (!ParseWord(text.substr(0, colon), &address.Zone) ||
      !ParseWord(text.substr(colon + 1, slash - colon - 1), &address.Net) ||
      !ParseWord(text.substr(slash + 1), &address.Node)) {
    return std::nullopt;
  }
  return address;
}

std::string FtnNodeText(const FtnAddress& address) {
  return std::to_string(address.Zone) + ":" + std::to_string(address.Net) + "/" + std::to_string(address.Node);
}

ReplyAddresses AddressesOfRequest(const MsgHeader& request, const std::vector<std::string>& kludges) {
  ReplyAddresses addresses;
  addresses.Requester = {request.OrigZone, request.OrigNet, request.OrigNode, request.OrigPoint};
  addresses.Ours = {request.DestZone, request.DestNet, request.DestNode, 0};
  // "INTL <destination> <origin>": the request's destination is us, its origin the requester.
  if (std::optional<std::string_view> intl = KludgeValue(kludges, "INTL")) {
    std::string_view text = Trimmed(*intl);
    std::size_t blank = text.find(' ');
    if (blank != std::string_view::npos) {
      std::optional<FtnAddress> destination = ParseFtnNode(text.substr(0, blank));
      std::optional<FtnAddress> origin = ParseFtnNode(Trimmed(text.substr(blank + 1)));
      // Both ends are taken or neither, so one bad address cannot mix INTL's numbers with the
      // header's.
      if (destination && origin) {
        addresses.Ours = *destination;
        // INTL carries no point and the parsed origin has 0, so the header's point is saved across
        // the assignment. With origin 1:2/3 and header point 4 the requester stays point 4 unless
        // FMPT says otherwise.
        std::uint16_t point = addresses.Requester.Point;
        addresses.Requester = *origin;
        addresses.Requester.Point = point;
      }
    }
  }
  if (std::optional<std::string_view> fmpt = KludgeValue(kludges, "FMPT")) {
    std::uint16_t point = 0;
    // An FMPT of 0 counts too and clears the header's point.
    if (ParseWord(Trimmed(*fmpt), &point)) addresses.Requester.Point = point;
  }
  return addresses;
}

std::string RequestMsgId(const std::vector<std::string>& kludges) {
  std::optional<std::string_view> value = KludgeValue(kludges, "MSGID:");
  return value ? std::string(*value) : std::string();
}

}  // namespace tolvex
