#pragma once
// CrashMail II, a Linux tosser, set up in a folder of its own as the tosser of one system:
// its netmail area is a folder of *.MSG files (the mailer's netmail folder), netmails are
// written into packets with crashwrite and tossed into that area, and a scan packs the
// area's outgoing messages into the outbound folder.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvex::testing {

// A netmail as crashwrite is told to write it. Addresses are "zone:net/node[.point]"; the
// text is an ordinary text file's contents, lines ended by LF.
struct TossedNetmail {
  std::string from_name;
  std::string from_address;
  std::string to_name;
  std::string to_address;
  std::string subject;
  std::string text;
};

// A system CrashMail exchanges packets with, and the packet password both sides use.
struct CrashMailLink {
  std::string address;  // "zone:net/node.point"
  std::string packet_password;
};

struct CrashMailOptions {
  // The system's address, which the netmail area carries.
  std::string aka = "1:234/56";
  // The zone of the outbound folder itself; other zones get "<outbound>.<zone in hex>".
  int default_zone = 1;
  // MSG_HIGHWATER: a scan keeps the highest number it has seen in 1.msg and later scans
  // export only messages above it.
  bool high_water = false;
  std::vector<CrashMailLink> links;
  // ROUTE lines (pattern, destination); none: everything goes through the uplink 1:234/1.
  std::vector<std::pair<std::string, std::string>> routes;
  std::vector<std::string> extra_lines;  // CHANGE, NODIRECTATTACH and the like, as written
};

class CrashMailSystem {
 public:
  // Empty when crashmail and crashwrite are both on the PATH, else which of them is not.
  static std::string MissingPrograms();

  // home: an empty folder for the settings, log, inbound, outbound and working folders.
  // netmail_folder: the host folder of the netmail area.
  CrashMailSystem(std::string home, std::string netmail_folder, CrashMailOptions options = {});

  // Writes one packet with crashwrite into a folder of its own and tosses it into the
  // netmail area. Both return empty when the programs ran and ended with status 0, else
  // the command and all it wrote.
  std::string Toss(const TossedNetmail& netmail);
  // Packs the messages of the netmail area that are to be sent.
  std::string Scan();
  // Tosses the packets a mailer left in the inbound folder.
  std::string TossInbound();

  // The host path of a file in the outbound folder (the default zone's).
  std::string Outbound(std::string_view name) const;
  // The host path of a file (or with "", of the folder) below the home folder: "inbound",
  // "outbound", "bad" (the area for what cannot be placed).
  std::string Home(std::string_view relative) const;
  // The settings file, for a look when something fails.
  std::string SettingsText() const;

 private:
  void WriteSettings() const;

  std::string home_;
  std::string netmail_folder_;
  CrashMailOptions options_;
  int tosses_ = 0;
};

}  // namespace tolvex::testing
