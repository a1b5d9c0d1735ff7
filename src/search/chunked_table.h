// A table kept in chunks of a fixed size, for a search's matches: it grows
// a chunk at a time, never into a copy of itself twice its size, so that
// the memory a listing holds at its peak is what its entries take, and a
// chunk more.
#ifndef TIDEWELL_SEARCH_CHUNKED_TABLE_H_
#define TIDEWELL_SEARCH_CHUNKED_TABLE_H_

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tidewell {

/// The entries in order, read and written by index; its iterators are
/// random access, for sorting the table in place. An entry is made when it
/// is appended, in room its chunk left unwritten (a listing of a few
/// hundred names touches the pages they fill, not a whole chunk's), and
/// stays where it is until the table lets its chunk go.
template <typename T>
class ChunkedTable {
  // Entries are written over and let go without a destructor.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  /// 4096 entries a chunk: of 20-byte found entries, 80 KiB, and a million
  /// of them in 245 chunks.
  static constexpr size_t kChunkBits = 12;
  static constexpr size_t kChunkEntries = size_t{1} << kChunkBits;

  template <typename Table, typename Entry>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = std::remove_const_t<Entry>;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry*;
    using reference = Entry&;

    Iterator() = default;
    Iterator(Table* table, size_t at) : table_(table), at_(at) {}

    reference operator*() const { return (*table_)[at_]; }
    pointer operator->() const { return &(*table_)[at_]; }
    reference operator[](difference_type n) const { return (*table_)[Moved(n)]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    Iterator& operator--() {
      --at_;
      return *this;
    }
    Iterator operator--(int) {
      Iterator before = *this;
      --at_;
      return before;
    }
    Iterator& operator+=(difference_type n) {
      at_ = Moved(n);
      return *this;
    }
    Iterator& operator-=(difference_type n) {
      at_ = Moved(-n);
      return *this;
    }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
    friend std::strong_ordering operator<=>(const Iterator& a, const Iterator& b) {
      return a.at_ <=> b.at_;
    }

   private:
    size_t Moved(difference_type n) const {
      return static_cast<size_t>(static_cast<difference_type>(at_) + n);
    }
    Table* table_ = nullptr;
    size_t at_ = 0;
  };
  using iterator = Iterator<ChunkedTable, T>;
  using const_iterator = Iterator<const ChunkedTable, const T>;

  ChunkedTable() = default;
  // A table moved from is empty, its size with its chunks.
  ChunkedTable(ChunkedTable&& other) noexcept
      : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {
    other.chunks_.clear();
  }
  ChunkedTable& operator=(ChunkedTable&& other) noexcept {
    if (this == &other) return *this;
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  ChunkedTable(const ChunkedTable& other) { *this = other; }
  ChunkedTable& operator=(const ChunkedTable& other) {
    if (this == &other) return *this;
    Truncate(0);
    for (const T& entry : other) Append(entry);
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return *std::launder(Slot(i)); }
  const T& operator[](size_t i) const { return *std::launder(Slot(i)); }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }

  /// Stores `entry` after the last, in a new chunk when the last is full.
  void Append(const T& entry) {
    if ((size_ & (kChunkEntries - 1)) == 0 && (size_ >> kChunkBits) == chunks_.size()) {
      chunks_.push_back(std::make_unique_for_overwrite<Room[]>(kChunkEntries));
    }
    std::construct_at(Slot(size_), entry);
    ++size_;
  }
  /// Keeps the first `count` entries (no more than there are), and gives
  /// back the chunks that hold none of them.
  void Truncate(size_t count) {
    if (count >= size_) return;
    size_ = count;
    chunks_.resize((count + kChunkEntries - 1) >> kChunkBits);
    chunks_.shrink_to_fit();
  }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }
  std::reverse_iterator<iterator> rbegin() { return std::reverse_iterator(end()); }
  std::reverse_iterator<iterator> rend() { return std::reverse_iterator(begin()); }

 private:
  // The room of one entry, left as the allocator gave it.
  struct Room {
    alignas(T) std::byte bytes[sizeof(T)];
  };
  // The chunks' room is never const: a const table only reads it.
  T* Slot(size_t i) const {
    return reinterpret_cast<T*>(chunks_[i >> kChunkBits][i & (kChunkEntries - 1)].bytes);
  }
  std::vector<std::unique_ptr<Room[]>> chunks_;
  size_t size_ = 0;
};

}  // namespace tidewell

#endif  // TIDEWELL_SEARCH_CHUNKED_TABLE_H_
