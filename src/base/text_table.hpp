#pragma once
// A table of text keys to values for the bulk counts that meet every key of a large catalogue once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tcg {

// Text keys to values, by open addressing over one array, the keys' bytes one after another in one
// text. A collector's catalogue looked up in node-based maps (a node per key, reached through a
// pointer) took longer than reading the rows; so did growing the array step by step, every step in
// memory the system hands over afresh: the array is made for the keys expected at once.
template <class Value>
class TextTable {
 public:
  explicit TextTable(size_t expected) {
    size_t slots = 1024;
    while (slots < expected * 2) slots *= 2;
    slots_.resize(slots);
    keys_.reserve(expected * 40);
  }
  // The value of `key`, made from `value` when the key is new.
  Value& insert(std::string_view key, Value value) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const size_t hash = std::hash<std::string_view>{}(key);
    Slot& slot = slot_of(key, hash);
    if (!slot.used()) {
      slot = Slot{hash, static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(key.size()) + 1, std::move(value)};
      keys_.append(key);
      ++count_;
    }
    return slot.value;
  }

 private:
  struct Slot {
    size_t hash = 0;
    uint32_t at = 0;          // the key in keys_
    uint32_t size_and_1 = 0;  // the key's size + 1; 0 in an empty slot
    Value value{};
    bool used() const { return size_and_1 != 0; }
  };
  Slot& slot_of(std::string_view key, size_t hash) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (!slot.used() || (slot.hash == hash && std::string_view(keys_).substr(slot.at, slot.size_and_1 - 1) == key))
        return slot;
    }
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (Slot& slot : old) {
      if (!slot.used()) continue;
      size_t i = slot.hash & mask;
      while (slots_[i].used()) i = (i + 1) & mask;
      slots_[i] = std::move(slot);
    }
  }
  std::vector<Slot> slots_;
  std::string keys_;
  size_t count_ = 0;
};

}  // namespace tcg
