#pragma once
// Copies the run keeps of what it read, by key (a host path), each with the stamp it was
// read under. All kinds of copies share one budget; past it, the least recently used
// copies go first.

#include <cstddef>
#include <list>
#include <unordered_map>
#include <string>
#include <utility>

#include "platform/reuse.h"

namespace tolvex::platform {

class KeptCopiesBase {
 public:
  virtual ~KeptCopiesBase();
  virtual void Drop(const std::string& key) = 0;

 protected:
  using Use = std::list<std::pair<KeptCopiesBase*, std::string>>::iterator;
  // Charges the budget for a new copy; may drop others (never this one).
  Use Charge(const std::string& key, std::size_t bytes);
  void Touch(Use use);
  void Release(Use use, std::size_t bytes);
};

template <class Value>
class KeptCopies : public KeptCopiesBase {
 public:
  // The copies live as long as the run; the shared list of uses is left to go its own way.
  ~KeptCopies() override = default;

  // The copy kept for key, when it stands for a read of a file now stamped `now`.
  const Value* Find(const std::string& key, const ContentStamp& now) {
    auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    if (!StillValid(found->second.kept, now)) {
      Drop(key);
      return nullptr;
    }
    Touch(found->second.use);
    return &found->second.value;
  }

  // Keeps value for key when the stamp is trusted and it fits the budget.
  void Keep(const std::string& key, const KeptStamp& kept, Value value, std::size_t bytes) {
    Drop(key);
    if (!kept.trusted || bytes > ReuseBudgetBytes()) return;
    Use use = Charge(key, bytes);
    entries_.emplace(key, Entry{kept, std::move(value), bytes, use});
  }

  void Drop(const std::string& key) override {
    auto found = entries_.find(key);
    if (found == entries_.end()) return;
    Release(found->second.use, found->second.bytes);
    entries_.erase(found);
  }

 private:
  struct Entry {
    KeptStamp kept;
    Value value;
    std::size_t bytes;
    Use use;
  };
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace tolvex::platform
