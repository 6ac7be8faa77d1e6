// A table of small values by tag and direction, for readers that keep
// something per stream of a recording, which may have tens of thousands
// of tags: a record's tag and direction (up to 5 bytes and 1) are packed
// into one word, so an entry costs its value and a few bytes, with no
// string or node of its own. Longer names (a split's tag file names its
// tag) go to a map of their own.
#ifndef TRC_STREAM_TABLE_H
#define TRC_STREAM_TABLE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trc {

template <typename Value>
class StreamTable {
 public:
  // The value of the stream, made with Value() when it is new.
  Value& At(const std::string& tag, const std::string& direction) {
    std::uint64_t key = 0;
    if (!Pack(tag, direction, &key)) return long_[{tag, direction}];
    if ((entries_.size() + 1) * 2 > index_.size()) Grow();
    std::size_t at = Slot(key);
    while (index_[at] != 0) {
      Entry& entry = entries_[index_[at] - 1];
      if (entry.key == key) return entry.value;
      at = (at + 1) & (index_.size() - 1);
    }
    entries_.push_back(Entry{key, Value()});
    index_[at] = static_cast<std::uint32_t>(entries_.size());
    return entries_.back().value;
  }

  // The value of the stream, or null when it has none.
  Value* Find(const std::string& tag, const std::string& direction) {
    std::uint64_t key = 0;
    if (!Pack(tag, direction, &key)) {
      auto found = long_.find({tag, direction});
      return found == long_.end() ? nullptr : &found->second;
    }
    if (index_.empty()) return nullptr;
    for (std::size_t at = Slot(key); index_[at] != 0;
         at = (at + 1) & (index_.size() - 1)) {
      Entry& entry = entries_[index_[at] - 1];
      if (entry.key == key) return &entry.value;
    }
    return nullptr;
  }

  // Calls visit(tag, direction, value) for every stream, ordered by tag,
  // then direction, as bytes. Stops and returns false when visit does.
  template <typename Visit>
  bool ForEachInOrder(Visit&& visit) {
    std::vector<std::uint32_t> order(entries_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      order[i] = static_cast<std::uint32_t>(i);
    }
    std::sort(order.begin(), order.end(),
              [this](std::uint32_t a, std::uint32_t b) {
                return Unpack(entries_[a].key) < Unpack(entries_[b].key);
              });
    auto next_long = long_.begin();
    for (std::uint32_t i : order) {
      const std::pair<std::string, std::string> stream =
          Unpack(entries_[i].key);
      for (; next_long != long_.end() && next_long->first < stream;
           ++next_long) {
        if (!visit(next_long->first.first, next_long->first.second,
                   next_long->second)) {
          return false;
        }
      }
      if (!visit(stream.first, stream.second, entries_[i].value)) {
        return false;
      }
    }
    for (; next_long != long_.end(); ++next_long) {
      if (!visit(next_long->first.first, next_long->first.second,
                 next_long->second)) {
        return false;
      }
    }
    return true;
  }

 private:
  static constexpr std::size_t kTagBytes = 5;

  struct Entry {
    std::uint64_t key;
    Value value;
  };

  // Bytes 0 to 4 the tag, 5 the direction, 6 the tag's length, 7 the
  // direction's plus one, so that no key is 0.
  static bool Pack(const std::string& tag, const std::string& direction,
                   std::uint64_t* key) {
    if (tag.size() > kTagBytes || direction.size() > 1) return false;
    unsigned char bytes[8] = {};
    std::memcpy(bytes, tag.data(), tag.size());
    if (!direction.empty()) bytes[5] = static_cast<unsigned char>(direction[0]);
    bytes[6] = static_cast<unsigned char>(tag.size());
    bytes[7] = static_cast<unsigned char>(direction.size() + 1);
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
    *key = word;
    return true;
  }

  static std::pair<std::string, std::string> Unpack(std::uint64_t key) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = (key >> (8 * i)) & 0xFF;
    return {std::string(reinterpret_cast<const char*>(bytes), bytes[6]),
            std::string(reinterpret_cast<const char*>(bytes + 5),
                        bytes[7] - 1u)};
  }

  std::size_t Slot(std::uint64_t key) const {
    key ^= key >> 29;
    key *= 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(key >> 32) & (index_.size() - 1);
  }

  void Grow() {
    index_.assign(index_.empty() ? 64 : index_.size() * 2, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      std::size_t at = Slot(entries_[i].key);
      while (index_[at] != 0) at = (at + 1) & (index_.size() - 1);
      index_[at] = static_cast<std::uint32_t>(i + 1);
    }
  }

  std::vector<Entry> entries_;        // in the order they came
  std::vector<std::uint32_t> index_;  // entry + 1 by hash; 0 free
  std::map<std::pair<std::string, std::string>, Value> long_;
};

}  // namespace trc

#endif  // TRC_STREAM_TABLE_H
