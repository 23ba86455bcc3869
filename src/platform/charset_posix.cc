// Conversion through the C library's iconv.
#include "platform/charset.h"

#include <errno.h>
#include <iconv.h>

#include <utility>

namespace moriven::platform {
namespace {

// Converts text piece by piece through one iconv descriptor, held from OpenHandle until its Handle
// is deleted. Convert joins the bytes in kept_ to the new input, drains iconv in chunks and hands
// refused characters to Replace.
constexpr std::size_t kChunk = 4096;

}  // namespace

struct Converter::Handle {
  explicit Handle(iconv_t descriptor) : cd(descriptor) {}
  ~Handle() { ::iconv_close(cd); }
  // A copy would close the same descriptor twice.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  iconv_t cd;
};

void Converter::CloseHandle::operator()(Handle* handle) const { delete handle; }

Converter::HandlePtr Converter::OpenHandle(const char* to, const char* from) {
  iconv_t cd = ::iconv_open(to, from);
  // iconv_open signals failure with -1, not null.
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return HandlePtr(new Handle(cd));
}

void Converter::Convert(std::string_view in, std::string* out,
                        std::vector<Replacement>* replaced) {
  std::string input = std::exchange(kept_, {});
  input.append(in);
  char* src = input.data();
  std::size_t left = input.size();
  while (left > 0) {
    char buf[kChunk];
    char* dst = buf;
    std::size_t room = sizeof buf;
    const std::size_t result = ::iconv(handle_->cd, &src, &left, &dst, &room);
    // Saved before append, which may change errno; meaningful only when result is -1.
    const int error = errno;
    const auto made = static_cast<std::size_t>(dst - buf);
    out->append(buf, made);
    produced_ += made;
    // On E2BIG buf is full, and src and left already stand past the converted part.
    if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    if (error == EINVAL) {  // a character cut at the end
      // For Shift_JIS "a\x82", "a" is already in out and only 0x82 is kept.
      kept_.assign(src, left);
      return;
    }
    // EILSEQ: no character of the source, or none of the target.
    const std::size_t skip =
        RefusedCharLength(from_, std::string_view(src, left));
    Replace(std::string_view(src, skip), out, replaced);
    src += skip;
    left -= skip;
  }
}

}  // namespace moriven::platform
