/*
 * Keeps one recency list and one byte total for all caches. Charging evicts from the tail through
 * the owner's Drop, which comes back through Release.
 */
#include "platform/kept_copies.h"

namespace tolvex::platform {
namespace {

// Most recently used first.
std::list<std::pair<KeptCopiesBase*, std::string>>& Uses() {
  static std::list<std::pair<KeptCopiesBase*, std::string>> uses;
  return uses;
}
std::size_t g_charged = 0;

}  // namespace

KeptCopiesBase::~KeptCopiesBase() = default;

KeptCopiesBase::Use KeptCopiesBase::Charge(const std::string& key, std::size_t bytes) {
  while (!Uses().empty() && g_charged + bytes > ReuseBudgetBytes()) {
    // The pair is copied, not referenced: Drop erases this list node while its key is still in
    // use.
    auto [owner, oldest] = Uses().back();
    owner->Drop(oldest);  // releases its charge and its place
  }
  g_charged += bytes;
  Uses().emplace_front(this, key);
  return Uses().begin();
}

void KeptCopiesBase::Touch(Use use) { Uses().splice(Uses().begin(), Uses(), use); }

void KeptCopiesBase::Release(Use use, std::size_t bytes) {
  g_charged -= bytes;
  Uses().erase(use);
}

}  // namespace tolvex::platform
