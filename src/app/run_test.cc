#include "app/run.h"

#include <gtest/gtest.h>

#include <deque>

#include "text/sjis_literal.h"

namespace moriven {
namespace {

class ScriptedKeys : public platform::KeySource {
 public:
  explicit ScriptedKeys(std::string keys) : keys_(keys.begin(), keys.end()) {}
  std::optional<std::uint8_t> WaitKey() override {
    if (keys_.empty()) return std::nullopt;
    auto k = static_cast<std::uint8_t>(keys_.front());
    keys_.pop_front();
    return k;
  }
  std::size_t left() const { return keys_.size(); }

 private:
  std::deque<char> keys_;
};

TEST(AskYesNo, AnswerKeysEchoAndIgnoredKeys) {
  static const struct {
    std::string keys;
    bool yes;
    std::size_t left;  // keys after the answer stay unread
  } cases[] = {
      {"y", true, 0},
      {"Y", true, 0},
      {"n", false, 0},
      {"N", false, 0},
      {"\xD7", true, 0},  // ﾗ
      {"\xD0", true, 0},  // ﾐ
      {"\xD2", false, 0},  // ﾒ
      {"\xDD", false, 0},  // ﾝ
      {"abc\r\n\x1b yz", true, 1},
      {"\xB1\xF7\x82\x99n", false, 0},  // other bytes, "ｙ" included
      {"", false, 0},                   // end of input answers No
      {"xq", false, 0},
  };
  for (const auto& c : cases) {
    ScriptedKeys keys(c.keys);
    StringSink console;
    EXPECT_EQ(AskYesNo(&keys, &console), c.yes) << c.keys;
    EXPECT_EQ(console.bytes(), c.yes ? "Yes\r\n" : "No\r\n") << c.keys;
    EXPECT_EQ(keys.left(), c.left) << c.keys;
  }
}

TEST(FailureText, EachKind) {
  EXPECT_EQ(FailureText(FatalError::Runtime(101, 0, 0x0A2F)),
            "Runtime Error 0101 at 0000:0A2F\r\n");
  EXPECT_EQ(FailureText(FatalError::Runtime(2, 4, 0xBEEF)),
            "Runtime Error 0002 at 0004:BEEF\r\n");
  EXPECT_EQ(FailureText(FatalError::Usage("### x")),
            std::string("### x\r\n\r\nusage : MORIVEN ファイル名\r\n"_sj));
  EXPECT_EQ(FailureText(FatalError::Usage("")),
            std::string("usage : MORIVEN ファイル名\r\n"_sj));
  // A message is shown as it stands, its line ends included.
  EXPECT_EQ(FailureText(FatalError::Message("\r\n### y\r\n")), "\r\n### y\r\n");
  EXPECT_EQ(FailureText(FatalError::Message("")), "");
}

}  // namespace
}  // namespace moriven
