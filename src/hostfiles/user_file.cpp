#include "hostfiles/user_file.h"

#include <sys/stat.h>

#include "platform/change_watch.h"
#include "platform/kept_copies.h"

namespace tolvex {

Text255 UserFilePath(const Text255& user_file_folder) {
  Text255 path = user_file_folder;
  path.Append("\\USERS.BBS");
  return path;
}

namespace {

// A copy of a file's first accounts. After the run's own write it stands on the look the
// change watch took of the file right after that write; 0 where it stands by its stamp.
struct KeptAccounts {
  std::shared_ptr<const UserAccounts> accounts;
  platform::KeptStamp stamp;
  std::uint64_t look = 0;
};

platform::KeptCopies<KeptAccounts>& Kept() {
  static platform::KeptCopies<KeptAccounts> kept;
  return kept;
}

// A copy kept by its stamp alone, or one whose look the change watch still keeps.
bool StandsOnItsLook(std::uint64_t look) { return look == 0 || platform::LookStandsNow(look); }

// The copy kept of the file, as it is stamped now, while it stands.
const KeptAccounts* StandingCopy(const std::string& host_path, const platform::ContentStamp& now) {
  const KeptAccounts* kept = Kept().Find(host_path, now);
  if (kept == nullptr || StandsOnItsLook(kept->look)) return kept;
  Kept().Drop(host_path);
  return nullptr;
}

}  // namespace

platform::IoStatus UserFile::Open(const Text255& user_file_folder) {
  return file_.Open(UserFilePath(user_file_folder).View(), UserRecord::kSize);
}

void UserFile::Rewind(SourceLocation where) {
  EndWalk();
  file_.Seek(0).OrFail(where);
  next_ = 0;
  kept_.reset();
  platform::ContentStamp now;
  if (!file_.Stamp(&now)) return;
  if (const KeptAccounts* kept = StandingCopy(file_.HostPath(), now)) {
    kept_ = kept->accounts;
    walked_stamp_ = kept->stamp;
    walked_look_ = kept->look;
    file_.Seek(static_cast<std::int64_t>(kept_->Count())).OrFail(where);
  } else {
    walked_stamp_ = platform::StampForKeeping(file_.HostPath(), now);
    walked_look_ = 0;
    if (!walked_stamp_.trusted) return;
  }
  walking_ = true;
}

bool UserFile::AtEnd() {
  if (kept_ && next_ < kept_->Count()) return false;
  return file_.AtEnd();
}

UserAccount UserFile::ReadNextAccount(SourceLocation where) {
  if (kept_ && next_ < kept_->Count()) return kept_->At(next_++);
  file_.Read(current_.bytes).OrFail(where);
  ++next_;
  UserAccount account = AccountOf(current_);
  if (walking_) NoteWalked(account);
  return account;
}

void UserFile::NoteWalked(const UserAccount& account) {
  // The first account read past the kept ones starts a new copy: kept copies are shared.
  if (!walked_) walked_ = kept_ ? std::make_shared<UserAccounts>(*kept_) : std::make_shared<UserAccounts>();
  walked_->Add(account);
  if (walked_->Bytes() > platform::ReuseBudgetBytes()) {
    walking_ = false;
    walked_.reset();
  }
}

// What the walk read is kept only while the file is as stamped when the walk began: then
// every account read stands for the file as it is.
void UserFile::EndWalk() {
  if (walking_ && walked_) {
    const std::string& host = file_.HostPath();
    platform::ContentStamp now;
    if (file_.Stamp(&now) && now == walked_stamp_.stamp && StandsOnItsLook(walked_look_)) {
      const std::size_t bytes = walked_->Bytes();
      Kept().Keep(host, walked_stamp_, KeptAccounts{walked_, walked_stamp_, walked_look_}, bytes);
    }
  }
  walking_ = false;
  walked_.reset();
}

UserRecord UserFile::ReadNext(SourceLocation where) {
  EndWalk();
  UserRecord record;
  file_.Read(record.bytes).OrFail(where);
  return record;
}

UserRecord UserFile::ReadAt(std::int32_t user_index, SourceLocation where) {
  EndWalk();
  file_.Seek(user_index).OrFail(where);
  return ReadNext(where);
}

platform::IoStatus UserFile::WriteAt(std::int32_t user_index, const UserRecord& record,
                                     SourceLocation where) {
  EndWalk();
  const std::string& host = file_.HostPath();
  platform::ContentStamp before;
  const KeptAccounts* standing = file_.Stamp(&before) ? StandingCopy(host, before) : nullptr;
  // The copy takes the run's own write in where it leaves the accounts as kept: a count.
  const bool kept_account = standing != nullptr && user_index >= 0 &&
                            static_cast<std::size_t>(user_index) < standing->accounts->Count();
  const bool takes_in = standing != nullptr &&
                        (!kept_account || standing->accounts->At(static_cast<std::size_t>(user_index)) ==
                                              AccountOf(record));
  KeptAccounts copy = takes_in ? *standing : KeptAccounts{};
  Kept().Drop(host);
  file_.Seek(user_index).OrFail(where);
  platform::IoStatus written = file_.Write(record.bytes);
  if (!takes_in || !written.ok()) return written;
  // The file's new times, told by the same look that the change watch keeps from now on:
  // another program's later write is told by the kernel even within this same tick. Where
  // the watch cannot follow the file, the times alone vouch for it (see README).
  platform::ContentStamp after;
  struct stat st;
  if (!file_.Stamp(&after) || !platform::WatchedStat(host, &st) || !(platform::StampOfStat(st) == after)) {
    return written;
  }
  copy.stamp = platform::KeptStamp{after, true};
  copy.look = platform::KeptLookNumber(host);
  const std::size_t bytes = copy.accounts->Bytes();
  Kept().Keep(host, copy.stamp, std::move(copy), bytes);
  return written;
}

UserRecord UserFile::RaiseDownloadCounters(std::int32_t user_index, std::uint32_t kilobytes,
                                           SourceLocation where) {
  UserRecord record = ReadAt(user_index, where);
  record.RaiseDownloadCounters(kilobytes);
  WriteAt(user_index, record, where).OrFail(where);
  return record;
}

platform::IoStatus UserFile::Lock(std::int32_t user_index, std::chrono::milliseconds wait,
                                  platform::RecordLock* lock) {
  return lock->Take(file_, static_cast<std::int64_t>(user_index) * UserRecord::kSize, UserRecord::kSize, wait);
}

platform::IoStatus UserFile::Close() {
  EndWalk();
  kept_.reset();
  return file_.Close();
}

}  // namespace tolvex
