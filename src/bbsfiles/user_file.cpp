#include "bbsfiles/user_file.h"

#include "platform/run_memory.h"

namespace tolvex {

Text255 UserFilePath(const Text255& user_file_folder) {
  Text255 path = user_file_folder;
  path.Append("\\USERS.BBS");
  return path;
}

namespace {

constexpr std::string_view kKeptAccounts = "user accounts";

}  // namespace

platform::IoStatus UserFile::Open(const Text255& user_file_folder) {
  return file_.Open(UserFilePath(user_file_folder).View(), UserRecord::kSize);
}

void UserFile::Rewind(SourceLocation where) {
  EndWalk();
  file_.Seek(0).OrFail(where);
  next_ = 0;
  kept_.reset();
  memory_ = file_.Reusable() ? platform::ActiveMemory() : nullptr;
  if (memory_ == nullptr) return;
  kept_ = memory_->Find<UserAccounts>(file_.HostPath(), kKeptAccounts, platform::Proof::kNow);
  reading_ = memory_->StartReading(file_.Descriptor(), file_.HostPath());
  if (kept_) file_.Seek(static_cast<std::int64_t>(kept_->Count())).OrFail(where);
  walking_ = reading_.trusted;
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
  if (!walking_) return account;
  // The first account read past the kept ones starts a new copy: kept copies are shared.
  if (!walked_) walked_ = kept_ ? std::make_shared<UserAccounts>(*kept_) : std::make_shared<UserAccounts>();
  walked_->Add(account);
  return account;
}

// What the walk read is kept only while the file is as stamped when the walk began: then
// every account read stands for the file as it is.
void UserFile::EndWalk() {
  if (walking_ && walked_ && memory_ != nullptr) {
    const std::size_t bytes = walked_->Bytes();
    memory_->Keep(reading_, file_.Descriptor(), kKeptAccounts, std::move(walked_), bytes);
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
                                     platform::RecordFile::Durable durable, SourceLocation where) {
  EndWalk();
  file_.Seek(user_index).OrFail(where);
  platform::IoStatus written = file_.Write(record.bytes, durable);
  // The kept accounts take the run's own write in (through the write's own bracket in the
  // memory, which has just proved them) only where it leaves them as kept: a count. Any
  // other write drops them.
  if (platform::RunMemory* memory = file_.Reusable() ? platform::ActiveMemory() : nullptr) {
    std::shared_ptr<const UserAccounts> kept = memory->Find<UserAccounts>(file_.HostPath(), kKeptAccounts, platform::Proof::kNow);
    if (kept && (user_index < 0 || (static_cast<std::size_t>(user_index) < kept->Count() &&
                                    !(kept->At(static_cast<std::size_t>(user_index)) == AccountOf(record))))) {
      memory->Forget(file_.HostPath());
    }
  }
  return written;
}

UserRecord UserFile::RaiseDownloadCounters(std::int32_t user_index, std::uint32_t kilobytes,
                                           SourceLocation where) {
  UserRecord record = ReadAt(user_index, where);
  record.RaiseDownloadCounters(kilobytes);
  WriteAt(user_index, record, platform::RecordFile::Durable::kLater, where).OrFail(where);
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
