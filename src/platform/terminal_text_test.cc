#include "platform/terminal_text.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace moriven::platform {
namespace {

class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(const std::string& keys)
      : keys_(keys.begin(), keys.end()) {}
  std::optional<std::uint8_t> WaitKey() override {
    if (keys_.empty()) return std::nullopt;
    auto k = static_cast<std::uint8_t>(keys_.front());
    keys_.pop_front();
    return k;
  }

 private:
  std::deque<char> keys_;
};

// Every key until the input ends, as bytes.
std::string AllKeys(const std::string& typed) {
  ScriptedKeys raw(typed);
  Utf8Keys keys(&raw);
  std::string got;
  while (auto k = keys.WaitKey()) got.push_back(static_cast<char>(*k));
  return got;
}

TEST(Utf8Keys, HalfWidthKatakanaReadAsTheirShiftJisByte) {
  static const struct {
    std::string typed;
    std::string keys;
  } cases[] = {
      {"y", "y"},
      {"ﾒﾗﾝﾐ", "\xD2\xD7\xDD\xD0"},
      {"｡ﾟ", "\xA1\xDF"},
      // Other characters are no keys, even when a byte of theirs would be
      // an answer key: Ч begins with 0xD0, ﾐ's Shift_JIS byte.
      {"Ч行\xF0\x9F\x98\x80n", "n"},
      {"\x80\xFF"
       "a",
       "a"},  // stray bytes
      {"\xEF\xBE"
       "y",
       "y"},             // a cut sequence; y still counts
      {"\xEF\xBE", ""},  // input ends inside a sequence
  };
  for (const auto& c : cases) EXPECT_EQ(AllKeys(c.typed), c.keys) << c.typed;
}

TEST(TerminalCharset, NoConversionOffATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(TerminalCharset(fds[1]).has_value());
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace moriven::platform
