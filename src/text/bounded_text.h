// BoundedText<N>: a byte string with a fixed maximum of N bytes.
//
// Every text field of the program (readings, written forms, lines) has a
// fixed maximum. Storing a longer text cuts it to the maximum without a
// report; appending does the same. The cut lives here, in assignment and
// append, so no call site can forget it. The bytes are raw (Shift_JIS text
// or reading codes); nothing here knows about characters.
#ifndef MORIVEN_TEXT_BOUNDED_TEXT_H_
#define MORIVEN_TEXT_BOUNDED_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace moriven {

template <std::size_t N>
class BoundedText {
 public:
  static_assert(N > 0 && N <= 255, "texts are length-prefixed by one byte");
  static constexpr std::size_t kCapacity = N;

  constexpr BoundedText() = default;
  // Implicit on purpose: any text converts, and is cut on the way in.
  constexpr BoundedText(std::string_view s) { assign(s); }  // NOLINT

  constexpr void assign(std::string_view s) {
    size_ = 0;
    append(s);
  }
  constexpr void append(std::string_view s) {
    const std::size_t size = size_;
    const std::size_t room = N - size;
    const std::size_t n = s.size() < room ? s.size() : room;
    if (std::is_constant_evaluated()) {
      for (std::size_t i = 0; i < n; ++i) bytes_[size + i] = s[i];
    } else if (n != 0) {
      // One block copy; s may be a piece of this very text.
      std::memmove(bytes_.data() + size, s.data(), n);
    }
    size_ = static_cast<std::uint8_t>(size + n);
  }
  constexpr void push_back(std::uint8_t b) {
    if (size_ < N) bytes_[size_++] = static_cast<char>(b);
  }
  constexpr void clear() { size_ = 0; }
  // Keeps the first n bytes (n larger than size() changes nothing).
  constexpr void truncate(std::size_t n) {
    if (n < size_) size_ = static_cast<std::uint8_t>(n);
  }

  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const char* data() const { return bytes_.data(); }
  constexpr std::string_view view() const { return {bytes_.data(), size_}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT

  // The byte at 0-based index i, as an unsigned value. REQUIRES: i < size().
  constexpr std::uint8_t operator[](std::size_t i) const {
    return static_cast<std::uint8_t>(bytes_[i]);
  }
  // REQUIRES: i < size().
  constexpr void set(std::size_t i, std::uint8_t b) {
    bytes_[i] = static_cast<char>(b);
  }

  friend constexpr bool operator==(const BoundedText& a, const BoundedText& b) {
    return a.view() == b.view();
  }
  friend constexpr bool operator==(const BoundedText& a, std::string_view b) {
    return a.view() == b;
  }

 private:
  std::array<char, N> bytes_{};
  std::uint8_t size_ = 0;
};

using Text8 = BoundedText<8>;
using Text64 = BoundedText<64>;
using Text255 = BoundedText<255>;

// A whole reading, one code byte per reading character (see reading_code.h);
// a single code is a plain byte.
using ReadingCode = BoundedText<32>;

inline constexpr std::size_t kMaxLineBytes = 255;

}  // namespace moriven

#endif  // MORIVEN_TEXT_BOUNDED_TEXT_H_
