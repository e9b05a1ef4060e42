/*
 * Judges access from stat results alone: a user's ids and groups, taken from the running process
 * or the account database, are matched against the mode bits of a path. AccessProblem walks down
 * from the top folder and stops at the first obstacle, so its text names the highest folder at
 * fault. The stat calls run with this process's own rights, even when the question is about
 * another user.
 */
#include "platform/host_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_path.h"

namespace tolvex::platform {
namespace {

// Copies the name out of the entry, since getpwnam may reuse its storage at the next lookup.
HostUser FromPasswd(const struct passwd& entry) {
  HostUser user;
  user.name = entry.pw_name;
  user.uid = entry.pw_uid;
  user.gid = entry.pw_gid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // With more than 64 groups the call returns -1 and puts the needed number in count: for 70
  // groups the vector grows to 70 and the second call fills it.
  if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    ::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count);
  }
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  user.groups = std::move(groups);
  return user;
}

// Exactly one class of bits decides, as in the kernel: an owner refused by the owner bits is not
// helped by wider group or other bits.
bool Allows(const struct stat& st, const HostUser& user, int access) {
  if (user.uid == 0) {
    // root passes every bit but search and execute, which need one of them set.
    return (access & kMaySearch) == 0 || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  }
  int bits;
  if (st.st_uid == user.uid) {
    // Mode 0640 gives 6 here, read (4) plus write (2), so a search (1) is refused.
    bits = static_cast<int>((st.st_mode >> 6) & 7);
  } else if (st.st_gid == user.gid ||
             std::find(user.groups.begin(), user.groups.end(), st.st_gid) != user.groups.end()) {
    bits = static_cast<int>((st.st_mode >> 3) & 7);
  } else {
    bits = static_cast<int>(st.st_mode & 7);
  }
  // All bits asked for must be set: bits 5 against access 6 leaves 4, a refusal.
  return (bits & access) == access;
}

// "read", "read and search", "read, write and search"
std::string Wanted(int access) {
  std::vector<std::string> words;
  if (access & kMayRead) words.push_back("read");
  if (access & kMayWrite) words.push_back("write");
  if (access & kMaySearch) words.push_back("search");
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
  }
  return text;
}

}  // namespace

HostUser ThisUser() {
  HostUser user;
  user.uid = ::geteuid();
  user.gid = ::getegid();
  if (const struct passwd* entry = ::getpwuid(user.uid)) user.name = entry->pw_name;
  // A size of 0 only asks for the number of groups; the second call fetches them.
  int count = ::getgroups(0, nullptr);
  if (count > 0) {
    user.groups.resize(static_cast<std::size_t>(count));
    count = ::getgroups(count, user.groups.data());
    user.groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  }
  return user;
}

std::optional<HostUser> UserNamed(const std::string& name) {
  const struct passwd* entry = ::getpwnam(name.c_str());
  if (entry == nullptr) return std::nullopt;
  return FromPasswd(*entry);
}

std::string UserText(const HostUser& user) {
  // The parenthesis opened here is closed below only when there is a name; without one the text is
  // "uid 64000".
  std::string name = user.name.empty() ? "uid" : user.name + " (uid";
  return name + " " + std::to_string(user.uid) + (user.name.empty() ? "" : ")");
}

std::string AccessProblem(const std::string& host_path, const HostUser& user, int access) {
  const std::string path = AbsoluteHostPath(host_path);
  // Every folder above the path must be searchable.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    // For "/srv/bbs/x" this yields "/srv", then "/srv/bbs"; the last component is judged after the
    // loop, by the access asked.
    const std::string folder = path.substr(0, slash);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
    if (!Allows(st, user, kMaySearch)) {
      return "permission denied for user " + UserText(user) + ": " + folder + " cannot be searched";
    }
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  // Comes before Allows because root would pass there whatever the write bits say.
  if ((access & kMayWrite) && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    return path + ": read-only file (owner-write bit clear)";
  }
  if (!Allows(st, user, access)) {
    return "permission denied for user " + UserText(user) + ": no " + Wanted(access) + " permission on " + path;
  }
  return {};
}

std::optional<HostFileFacts> FactsOf(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return std::nullopt;
  HostFileFacts facts;
  facts.folder = S_ISDIR(st.st_mode);
  facts.regular = S_ISREG(st.st_mode);
  facts.size = static_cast<std::int64_t>(st.st_size);
  facts.modified_seconds = static_cast<std::int64_t>(st.st_mtime);
  return facts;
}

}  // namespace tolvex::platform
