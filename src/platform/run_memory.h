#pragma once
// What one run reuses of what it has read, and the one rule by which a copy stands.
//
// Every copy (an index's names, FILES.RA's records, USERS.BBS's accounts, a folder's
// listing and what is made of it) is kept with a descriptor the run holds on its file or
// folder, and the stamp that descriptor gave (device, inode, size, change and modification
// time in nanoseconds) when the copy was read. The copy stands while fstat of that
// descriptor gives the same stamp, and only when the stamp was taken while the file
// system's clock had moved past the file's change time (a probe file touched there): a
// later change by anyone then moves a time. A name in a folder stands while the folder's
// own descriptor proves its listing; the folder a path starts from is looked up again by
// its path once per request, and the file system's read-only flag with it. The run's own
// writes go through OwnChange, which takes them into the copies.
//
// One memory per run, owned by the scan; the platform layer reaches the one that lives
// (the last made, while it lives) through ActiveMemory(). Where none lives, or
// TOLVEX_NO_REUSE=1, everything is read afresh.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvex::platform {

struct ContentStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t change_ns = 0;
  std::int64_t modify_ns = 0;
  std::uint64_t links = 0;  // a file renamed over or removed has one name fewer
  bool operator==(const ContentStamp&) const = default;
};

// How recent a copy's proof must be: made at this very use, or once in the request being
// answered (the BBS's files, read for every name of a request).
enum class Proof { kNow, kThisRequest };

// One entry of a folder's listing: its bare name, the type and inode the listing gave.
struct ListedEntry {
  std::string name;
  unsigned char type = 0;
  std::uint64_t inode = 0;  // 0 for a name the run added itself
};

// Something made of a folder's listing and kept with it. It is told of each name the run
// itself adds or removes; where it cannot take one in (false), it is made afresh.
class FolderView {
 public:
  virtual ~FolderView() = default;
  virtual bool TakeIn(std::string_view added) = 0;
  virtual bool TakeOut(std::string_view removed) = 0;
  virtual std::size_t Bytes() const = 0;
};

struct FolderListing {
  // The type of an entry the run itself removed since the listing: passed over.
  static constexpr unsigned char kGone = 0xFF;
  std::vector<ListedEntry> entries;  // in listing order; the run's own additions last
  // Where each name stands in entries, by its capitals: for lookups regardless of case.
  using Capitals = std::multimap<std::string, std::size_t>;
  Capitals by_capitals;

  explicit FolderListing(std::vector<ListedEntry> listed);
  // The entry spelled exactly so, or none.
  const ListedEntry* Exact(std::string_view name) const;
  // The entries that spell `name` in any letter case: the exact spelling first, then the
  // others in name order.
  std::vector<const ListedEntry*> Spellings(std::string_view name) const;
  // The run's own change: false where the listing was not as the change found the folder.
  bool Add(const std::string& name);
  bool Remove(std::string_view name);
  std::size_t Bytes() const { return 64 + entries.size() * 144; }

 private:
  Capitals::const_iterator Find(std::string_view name) const;
};

class RunMemory {
 public:
  struct Settings {
    bool on = true;                               // TOLVEX_NO_REUSE unset
    std::size_t budget_bytes = 64u * 1024 * 1024;  // TOLVEX_REUSE_MB, default 64
    std::size_t most_held = 0;                     // descriptors held; 0: from the process's limit
  };
  static Settings SettingsFromEnvironment();

  explicit RunMemory(Settings settings);  // the active memory from now on
  ~RunMemory();  // closes every descriptor it holds; the one before is active again
  RunMemory(const RunMemory&) = delete;
  RunMemory& operator=(const RunMemory&) = delete;

  bool On() const { return on_; }
  // The next request: every copy is proved afresh at its first use in it.
  void BeginRequest() {
    ++turn_;
    request_paths_.clear();
  }
  // Forgets every copy and closes every held descriptor (tests).
  void DropAll();
  std::size_t HeldCount() const { return held_.size(); }

  // ---- files ----
  // The copy of `kind` kept of the file at host, while its held descriptor proves it.
  std::shared_ptr<const void> FindFile(const std::string& host, std::string_view kind, Proof proof);
  template <class T>
  std::shared_ptr<const T> Find(const std::string& host, std::string_view kind, Proof proof) {
    return std::static_pointer_cast<const T>(FindFile(host, kind, proof));
  }
  // The stamp, read, stamp, keep sequence: Start on the descriptor the read goes through,
  // before the read; Keep after it, which holds a descriptor of its own on the file.
  struct Reading {
    std::string host;
    ContentStamp before;
    bool trusted = false;
  };
  Reading StartReading(int fd, const std::string& host);
  void Keep(const Reading& reading, int fd, std::string_view kind, std::shared_ptr<const void> copy,
            std::size_t bytes);
  void Forget(const std::string& host);

  // ---- folders ----
  // The folder's listing: kept while its held descriptor proves it, else listed now and
  // kept where the rule allows. None when it cannot be listed.
  std::shared_ptr<const FolderListing> Folder(const std::string& host, Proof proof);
  // A view of the folder's listing, kept with it; made by make(listing) when none is.
  template <class View, class Make>
  std::shared_ptr<const View> FolderViewOf(const std::string& host, Proof proof, std::string_view name, Make make) {
    std::shared_ptr<const FolderListing> listing = Folder(host, proof);
    if (!listing) return nullptr;
    return std::static_pointer_cast<const View>(ViewOf(host, name, [&] { return make(*listing); }));
  }

  // ---- paths ----
  // A folder found through folders proved in this request (Proof::kThisRequest): looked up
  // once in the request, as their proof is made once in it. Keyed by the caller.
  const std::string* RequestPath(const std::string& key) const;
  void KeepRequestPath(const std::string& key, const std::string& host);

  // ---- the run's own changes ----
  // A change the run makes itself (OwnChange below) to a held file's content or to a held
  // folder's names: Begin proves the copies as they stand just before it; End, with what
  // the change did, takes it into them under the new stamp.
  void BeginOwnChange(const std::string& host);
  void EndOwnChange(const std::string& host, bool done, const std::vector<std::string>& added,
                    const std::vector<std::string>& removed);

  // The descriptor held on a folder proved since the run's last file operation, as it is
  // right after a change of the run's own to it: its names are made durable through it.
  // -1 when there is none.
  int FolderProvedNow(const std::string& host_folder) const;

  // Warns once per run, on stderr, that reuse is off somewhere and what that costs.
  void WarnOnce(const std::string& key, const std::string& text);

 private:
  struct Held {
    int fd = -1;
    bool folder = false;
    ContentStamp stamp;          // what fstat must give for the copies to stand
    std::uint64_t proved_in = 0;  // the request in which fstat last gave it
    std::uint64_t proved_at = 0;  // and the count of the run's file operations then
    std::uint64_t used_in = 0;
    std::string kind;
    std::shared_ptr<const void> copy;
    std::shared_ptr<FolderListing> listing;
    std::map<std::string, std::shared_ptr<FolderView>, std::less<>> views;
    std::size_t bytes = 0;
    std::list<std::string>::iterator use;
  };

  Held* Standing(const std::string& host, Proof proof);
  bool Proved(const std::string& host, Held& held, Proof proof);
  bool Trusted(int fd, const ContentStamp& stamp, const std::string& host);
  bool FileSystemWritable(int fd, const ContentStamp& stamp);
  Held* Hold(const std::string& host, int fd, const ContentStamp& stamp, std::size_t bytes);
  bool Settled(const Reading& reading, int fd, ContentStamp* after) const;
  struct Probe {
    int fd = -1;
    bool fine = false;  // change times fine-grained once looked at
  };
  Probe& ProbeOf(int fd, std::uint64_t device, const std::string& host);
  static bool ProbeTime(int probe, std::int64_t* now);
  std::shared_ptr<FolderView> ViewOf(const std::string& host, std::string_view name,
                                     const std::function<std::shared_ptr<FolderView>()>& make);

  bool on_;
  std::size_t budget_;
  std::size_t most_held_;
  std::uint64_t turn_ = 1;
  std::unordered_map<std::string, Held> held_;
  std::list<std::string> uses_;  // most recently used first
  std::size_t bytes_ = 0;
  std::map<std::uint64_t, Probe> probes_;  // by device
  std::map<std::uint64_t, std::pair<std::uint64_t, bool>> writable_;  // by device: request, answer
  std::set<std::string> warned_;
  std::unordered_map<std::string, std::string> request_paths_;
  RunMemory* before_;  // the memory active before this one
};

// The memory of the run under way, or null.
RunMemory* ActiveMemory();

// A change of the run's own to a file's content or a folder's names, made after the
// operation's fault hook, so that another program's change made there is not taken for it.
class OwnChange {
 public:
  explicit OwnChange(std::string host);
  void End(bool done, const std::vector<std::string>& added = {}, const std::vector<std::string>& removed = {});
  ~OwnChange() { End(false); }
  OwnChange(const OwnChange&) = delete;
  OwnChange& operator=(const OwnChange&) = delete;

 private:
  std::string host_;
  RunMemory* memory_;
};

}  // namespace tolvex::platform
