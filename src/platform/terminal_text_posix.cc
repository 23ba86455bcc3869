/*
 * Derives the charsets for the terminal and the command line from the environment's LC_CTYPE
 * locale. Each query opens a locale object, reads its codeset and frees it again, so no state is
 * shared between calls. A locale that cannot be opened, or an ASCII one, means UTF-8 for the
 * terminal but Shift_JIS for the arguments.
 */
#include "platform/terminal_text.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <string_view>

#include "text/charset.h"

namespace moriven::platform {
namespace {

bool IsAsciiCodeset(std::string_view codeset) {
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" ||
         codeset == "US-ASCII";
}

}  // namespace

std::string LocaleCodeset() {
  // A locale object of its own: the process-wide locale stays "C".
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return kUtf8Charset;
  // Copied into a string before freelocale, as the name may live in the locale object.
  std::string codeset = ::nl_langinfo_l(CODESET, locale);
  ::freelocale(locale);
  if (codeset.empty() || IsAsciiCodeset(codeset)) return kUtf8Charset;
  return codeset;
}

bool LocaleIsUtf8() {
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  const bool utf8 = IsUtf8Name(::nl_langinfo_l(CODESET, locale));
  ::freelocale(locale);
  return utf8;
}

std::optional<std::string> LocaleTextCharset() {
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return std::nullopt;
  std::string codeset = ::nl_langinfo_l(CODESET, locale);
  ::freelocale(locale);
  if (codeset.empty() || IsAsciiCodeset(codeset) || IsShiftJisName(codeset)) {
    return std::nullopt;
  }
  return codeset;
}

std::string ArgumentCodeset() {
  return LocaleTextCharset().value_or(kShiftJisCharset);
}

bool ArgumentsAsTyped() { return true; }

std::optional<std::string> TerminalCharset(int fd) {
  // isatty gives 0 for a pipe or a file and also for a bad descriptor, so these all end here.
  if (::isatty(fd) != 1) return std::nullopt;
  std::string codeset = LocaleCodeset();
  if (IsShiftJisName(codeset)) return std::nullopt;
  return codeset;
}

}  // namespace moriven::platform
