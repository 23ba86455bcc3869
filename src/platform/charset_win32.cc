// Conversion through the system's code pages (MultiByteToWideChar and
// WideCharToMultiByte), by way of wide text. Shift_JIS goes through the
// table of the characters where Windows answers otherwise than the C
// library of other systems (cp932_table.h) before the system is asked,
// and EUC-JP through the table of the codes where code page 20932 answers
// otherwise (euc_jp_table.h); never by best fit (é as e, ¦ as |).
#include "platform/charset.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/cp932_table.h"
#include "platform/euc_jp_table.h"
#include "platform/util_win32.h"
#include "text/dbcs.h"

namespace moriven::platform {
namespace {

constexpr UINT kEucJpCodePage = 20932;
constexpr UINT kNoCodePage = 0;  // UTF-16, converted here

// The bytes a whole character of the source takes, judged by its first
// bytes only (whether it is valid is for the conversion to say).
std::size_t ExpectedLength(SourceKind kind, std::string_view in) {
  const auto first = static_cast<unsigned char>(in[0]);
  switch (kind) {
    case SourceKind::kShiftJis:
      return IsLeadByte(first) ? 2 : 1;
    case SourceKind::kUtf8: {
      const int length = Utf8SequenceLength(first);
      return length == 0 ? 1 : static_cast<std::size_t>(length);
    }
    case SourceKind::kEucJp:
      if (first == 0x8F) return 3;
      return first == 0x8E || first >= 0xA1 ? 2 : 1;
    case SourceKind::kUtf16Le:
    case SourceKind::kUtf16Be: {
      if (in.size() < 2) return 2;
      const unsigned char high = kind == SourceKind::kUtf16Le
                                     ? static_cast<unsigned char>(in[1])
                                     : first;
      return high >= 0xD8 && high <= 0xDB ? 4 : 2;
    }
  }
  return 1;
}

// The code point of one or two wide units (UnitsOfCodePoint).
char32_t CodePointOf(std::wstring_view units) {
  if (units.size() == 2) {
    return 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) +
           (static_cast<char32_t>(units[1]) - 0xDC00);
  }
  return static_cast<char32_t>(units[0]);
}

// The EUC-JP code of a character: its bytes in order.
std::uint32_t CodeOf(std::string_view bytes) {
  std::uint32_t code = 0;
  for (char byte : bytes) code = (code << 8) | static_cast<unsigned char>(byte);
  return code;
}

// True when a one-byte code of the text (whole Shift_JIS characters) has
// no character.
bool HoldsRefusedByte(std::string_view text) {
  const std::span<const unsigned char> refused = Cp932RefusedBytes();
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(byte)) {
      i += 2;
      continue;
    }
    if (std::find(refused.begin(), refused.end(), byte) != refused.end()) {
      return true;
    }
    ++i;
  }
  return false;
}

}  // namespace

struct Converter::Handle {
  UINT from_page;
  UINT to_page;
  SourceKind to_kind;

  // Appends the wide text of a whole number of source characters; false
  // when one of them is no character of the source.
  bool Decode(SourceKind from, std::string_view in, std::wstring* wide) const {
    if (in.empty()) return true;
    if (from_page == kNoCodePage) {
      const bool little = from == SourceKind::kUtf16Le;
      for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(in[i + (little ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(in[i + (little ? 1 : 0)]);
        wide->push_back(static_cast<wchar_t>(lo | (hi << 8)));
      }
      return true;
    }
    if (from_page == kShiftJisCodePage && HoldsRefusedByte(in)) return false;
    if (from_page == kEucJpCodePage) return DecodeEucJp(in, wide);
    return DecodeBySystem(from_page, in, wide);
  }

  // EUC-JP: the table's characters as their Shift_JIS bytes decode; the
  // runs between them go to the system.
  static bool DecodeEucJp(std::string_view in, std::wstring* wide) {
    const std::size_t before = wide->size();
    std::size_t run = 0;
    for (std::size_t at = 0; at < in.size();) {
      const std::size_t length = std::min(
          ExpectedLength(SourceKind::kEucJp, in.substr(at)), in.size() - at);
      const EucJpEncoding* fixed =
          FindEucJpEncoding(CodeOf(in.substr(at, length)));
      if (fixed != nullptr) {
        if (!fixed->bytes ||
            !DecodeBySystem(kEucJpCodePage, in.substr(run, at - run), wide) ||
            !DecodeBySystem(kShiftJisCodePage, *fixed->bytes, wide)) {
          wide->resize(before);
          return false;
        }
        run = at + length;
      }
      at += length;
    }
    if (!DecodeBySystem(kEucJpCodePage, in.substr(run), wide)) {
      wide->resize(before);
      return false;
    }
    return true;
  }

  static bool DecodeBySystem(UINT page, std::string_view in,
                             std::wstring* wide) {
    if (in.empty()) return true;
    const int size = static_cast<int>(in.size());
    const int length = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS,
                                             in.data(), size, nullptr, 0);
    if (length <= 0) return false;
    const std::size_t at = wide->size();
    wide->resize(at + static_cast<std::size_t>(length));
    ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, in.data(), size,
                          wide->data() + at, length);
    return true;
  }

  // Appends wide text in the target charset; false when a character has
  // none there (nothing is appended then).
  bool Encode(std::wstring_view wide, std::string* out) const {
    if (wide.empty()) return true;
    if (to_page == kNoCodePage) {
      const bool little = to_kind == SourceKind::kUtf16Le;
      for (wchar_t unit : wide) {
        const char lo = static_cast<char>(unit & 0xFF);
        const char hi = static_cast<char>((unit >> 8) & 0xFF);
        out->push_back(little ? lo : hi);
        out->push_back(little ? hi : lo);
      }
      return true;
    }
    if (to_page != kShiftJisCodePage) return EncodeBySystem(wide, out);
    // The table's characters take its answer; the runs between them go to
    // the system.
    const std::size_t before = out->size();
    std::size_t run = 0;
    for (std::size_t at = 0; at < wide.size();) {
      const std::size_t units = UnitsOfCodePoint(wide.substr(at));
      const Cp932Encoding* fixed =
          FindCp932Encoding(CodePointOf(wide.substr(at, units)));
      if (fixed != nullptr) {
        if (!fixed->bytes || !EncodeBySystem(wide.substr(run, at - run), out)) {
          out->resize(before);
          return false;
        }
        out->append(*fixed->bytes);
        run = at + units;
      }
      at += units;
    }
    if (!EncodeBySystem(wide.substr(run), out)) {
      out->resize(before);
      return false;
    }
    return true;
  }

  // Appends the system's conversion of wide text to a code page, where
  // every character must have its own code: no look-alike by best fit, no
  // default character.
  bool EncodeBySystem(std::wstring_view wide, std::string* out) const {
    if (wide.empty()) return true;
    const int size = static_cast<int>(wide.size());
    BOOL used_default = FALSE;
    // UTF-8 takes no default character, and needs none.
    const bool utf8 = to_page == CP_UTF8;
    BOOL* used = utf8 ? nullptr : &used_default;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const int length = ::WideCharToMultiByte(to_page, flags, wide.data(), size,
                                             nullptr, 0, nullptr, used);
    if (length <= 0 || used_default) return false;
    const std::size_t at = out->size();
    out->resize(at + static_cast<std::size_t>(length));
    ::WideCharToMultiByte(to_page, flags, wide.data(), size, out->data() + at,
                          length, nullptr, nullptr);
    return true;
  }
};

namespace {

std::optional<UINT> CodePageOf(std::string_view name) {
  if (IsShiftJisName(name)) return kShiftJisCodePage;
  switch (KindOfCharset(name)) {
    case SourceKind::kUtf8:
      return CP_UTF8;
    case SourceKind::kEucJp:
      return kEucJpCodePage;
    case SourceKind::kUtf16Le:
    case SourceKind::kUtf16Be:
      return kNoCodePage;
    case SourceKind::kShiftJis:
      break;  // a name the program does not use
  }
  return std::nullopt;
}

}  // namespace

void Converter::CloseHandle::operator()(Handle* handle) const { delete handle; }

Converter::HandlePtr Converter::OpenHandle(const char* to, const char* from) {
  const std::optional<UINT> to_page = CodePageOf(to);
  const std::optional<UINT> from_page = CodePageOf(from);
  if (!to_page || !from_page) return nullptr;
  return HandlePtr(new Handle{*from_page, *to_page, KindOfCharset(to)});
}

void Converter::Convert(std::string_view in, std::string* out,
                        std::vector<Replacement>* replaced) {
  std::string input = std::exchange(kept_, {});
  input.append(in);
  std::string_view rest = input;

  // The whole characters; a character cut at the end waits for the next
  // piece.
  std::size_t whole = 0;
  while (whole < rest.size()) {
    const std::size_t length = ExpectedLength(from_, rest.substr(whole));
    if (whole + length > rest.size()) {
      const std::string_view tail = rest.substr(whole);
      if (RefusedCharLength(from_, tail) == tail.size()) {
        kept_.assign(tail);
        rest = rest.substr(0, whole);
      }
      break;
    }
    whole += length;
  }

  // All at once when every character converts.
  std::wstring wide;
  const std::size_t before = out->size();
  if (handle_->Decode(from_, rest, &wide) && handle_->Encode(wide, out)) {
    produced_ += out->size() - before;
    return;
  }
  // Else one character at a time: one that is no character of the source,
  // or has none in the target, is replaced.
  while (!rest.empty()) {
    std::size_t length = std::min(ExpectedLength(from_, rest), rest.size());
    wide.clear();
    const std::size_t at = out->size();
    if (!handle_->Decode(from_, rest.substr(0, length), &wide)) {
      length = RefusedCharLength(from_, rest);
      Replace(rest.substr(0, length), out, replaced);
    } else if (handle_->Encode(wide, out)) {
      produced_ += out->size() - at;
    } else {
      Replace(rest.substr(0, length), out, replaced);
    }
    rest.remove_prefix(length);
  }
}

}  // namespace moriven::platform
