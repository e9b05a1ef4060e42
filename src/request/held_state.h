#pragma once
// What the holding, the put-back and the leftovers of a held request share: the one
// request held now (for the early ends of the run) and the files beside it.

#include <string>

#include "common/bounded_text.h"
#include "request/request_journal.h"

namespace tolvex {

struct RequestContext;

struct Held {
  RequestContext* context = nullptr;
  std::string host_folder;  // the netmail folder on the host
  std::string own_name;     // the request's name as found ("5.msg")
  std::string held_host;    // where it is held
  std::string room_host;    // the room reserved for its put-back
  RequestJournal journal;
};

Held& CurrentHeld();
void ClearHeld();

std::string BaseNameOf(const std::string& host_path);
std::string FolderNameOf(const std::string& host_path);

// Gives a held (or mistaken) file back to the folder by renaming it: under `name` when
// that is free in every letter case, else under the first free number. The new name, or
// empty when none could be had (the reason in *reason).
std::string RenameIntoFolder(const Text255& dos_folder, const std::string& host_folder,
                             const std::string& from_host, const std::string& name, std::string* reason);

// The held file and the files beside it go, the held one first and made durable, so that
// a journal is never left without the record of what it speaks of... nor the reverse.
void RemoveHeldFiles(const std::string& held_host);

}  // namespace tolvex
