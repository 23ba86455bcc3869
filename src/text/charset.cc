#include "text/charset.h"

#include <cerrno>
#include <utility>

#include "text/dbcs.h"

namespace moriven {
namespace {

constexpr unsigned kMaxCodePoint = 0x10FFFF;
constexpr unsigned kSurrogateFirst = 0xD800;
constexpr unsigned kSurrogateLast = 0xDFFF;
constexpr unsigned char kFirstTrailByte = 0x40;  // of a double-byte character
constexpr std::size_t kChunk = 4096;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Upper case without "-" and "_": "Shift_JIS" and "shift-jis" are one name.
std::string FoldedName(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    folded.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A')
                                          : c);
  }
  return folded;
}

}  // namespace

bool IsShiftJisName(std::string_view codeset) {
  const std::string folded = FoldedName(codeset);
  for (std::string_view name :
       {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI", "CSSHIFTJIS"}) {
    if (folded == name) return true;
  }
  return false;
}

bool IsUtf8Name(std::string_view codeset) {
  return FoldedName(codeset) == "UTF8";
}

int Utf8SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

void Utf8Scan::Feed(std::string_view bytes) {
  // A lead byte's payload bits, and the least code point of a sequence of
  // its length (which rules out overlong forms).
  static constexpr unsigned kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static constexpr unsigned kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  for (char ch : bytes) {
    if (!valid_) return;
    const auto b = static_cast<unsigned char>(ch);
    if (IsContinuation(b)) {
      if (pending_ == 0) {
        valid_ = false;
        return;
      }
      code_ = (code_ << 6) | (b & 0x3F);
      if (--pending_ == 0) {
        valid_ = code_ >= minimum_ && code_ <= kMaxCodePoint &&
                 (code_ < kSurrogateFirst || code_ > kSurrogateLast);
        multibyte_ = true;
      }
      continue;
    }
    const int length = Utf8SequenceLength(b);
    if (pending_ != 0 || length == 0) {
      valid_ = false;
      return;
    }
    pending_ = length - 1;
    code_ = b & kLeadMask[length];
    minimum_ = kMinimum[length];
  }
}

bool Utf8Scan::IsUtf8Text() const {
  return valid_ && pending_ == 0 && multibyte_;
}

std::unique_ptr<Converter> Converter::Open(const char* to, const char* from,
                                           std::string_view replacement) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  const bool from_utf8 = IsUtf8Name(from);
  return std::unique_ptr<Converter>(new Converter(cd, from_utf8, replacement));
}

Converter::Converter(iconv_t cd, bool from_utf8, std::string_view replacement)
    : cd_(cd), from_utf8_(from_utf8), replacement_(replacement) {}

Converter::~Converter() { ::iconv_close(cd_); }

std::size_t Converter::SkipLength(std::string_view in) const {
  const auto b = static_cast<unsigned char>(in[0]);
  if (from_utf8_) {
    const auto length = static_cast<std::size_t>(Utf8SequenceLength(b));
    std::size_t n = 1;
    while (n < length && n < in.size() &&
           IsContinuation(static_cast<unsigned char>(in[n]))) {
      ++n;
    }
    return n;
  }
  // A lead byte takes its trail byte along, but never a control byte such
  // as a line end.
  const bool pair = IsLeadByte(b) && in.size() >= 2 &&
                    static_cast<unsigned char>(in[1]) >= kFirstTrailByte;
  return pair ? 2 : 1;
}

void Converter::Replace(std::string* out,
                        std::vector<std::uint64_t>* replaced) {
  if (replaced != nullptr) replaced->push_back(produced_);
  out->append(replacement_);
  produced_ += replacement_.size();
}

void Converter::Convert(std::string_view in, std::string* out,
                        std::vector<std::uint64_t>* replaced) {
  std::string input = std::exchange(kept_, {});
  input.append(in);
  char* src = input.data();
  std::size_t left = input.size();
  while (left > 0) {
    char buf[kChunk];
    char* dst = buf;
    std::size_t room = sizeof buf;
    const std::size_t result = ::iconv(cd_, &src, &left, &dst, &room);
    const int error = errno;
    const auto made = static_cast<std::size_t>(dst - buf);
    out->append(buf, made);
    produced_ += made;
    if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    if (error == EINVAL) {  // a character cut at the end
      kept_.assign(src, left);
      return;
    }
    // EILSEQ: no character of the source, or none of the target.
    const std::size_t skip = SkipLength(std::string_view(src, left));
    Replace(out, replaced);
    src += skip;
    left -= skip;
  }
}

void Converter::Finish(std::string* out,
                       std::vector<std::uint64_t>* replaced) {
  if (kept_.empty()) return;
  kept_.clear();
  Replace(out, replaced);
}

std::unique_ptr<ConvertingSink> ConvertingSink::Open(const char* charset,
                                                     OutputSink* target) {
  auto converter = Converter::Open(charset, kShiftJisCharset, "?");
  if (!converter) return nullptr;
  return std::unique_ptr<ConvertingSink>(
      new ConvertingSink(std::move(converter), target));
}

void ConvertingSink::Write(std::string_view bytes) {
  converted_.clear();
  converter_->Convert(bytes, &converted_);
  if (!converted_.empty()) target_->Write(converted_);
}

void ConvertingSink::WriteProgress(std::string_view line) {
  converted_.clear();
  converter_->Convert(line, &converted_);
  if (!converted_.empty()) target_->WriteProgress(converted_);
}

void ConvertingSink::WritePath(std::string_view bytes) {
  target_->Write(bytes);
}

void ConvertingSink::Finish() {
  converted_.clear();
  converter_->Finish(&converted_);
  if (!converted_.empty()) target_->Write(converted_);
}

}  // namespace moriven
