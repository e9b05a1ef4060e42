#pragma once
// Whether a user of this host may reach a path, by the mode bits of the path and of every
// folder above it: this process's user (for a folder that must be listed or written) and
// another one, such as the mailer's, that must read the files a reply attaches. Nothing is
// opened. Access control lists are not looked at.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::platform {

struct HostUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

HostUser ThisUser();
std::optional<HostUser> UserNamed(const std::string& name);
// "ftn (uid 64000)"
std::string UserText(const HostUser& user);

// What an access asks of the path itself, as the mode bits spell it.
inline constexpr int kMayRead = 4, kMayWrite = 2, kMaySearch = 1;

// Empty when the user may reach host_path (each folder above searchable) and has the
// access on it; else why not, naming the user and the path at fault. Write access to a
// regular file also needs its owner-write bit, as the program's own opens do.
std::string AccessProblem(const std::string& host_path, const HostUser& user, int access);

// What stat tells of a path (links followed); none when it cannot be stated.
struct HostFileFacts {
  bool folder = false;
  bool regular = false;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;  // since 1970
};
std::optional<HostFileFacts> FactsOf(const std::string& host_path);

}  // namespace tolvex::platform
