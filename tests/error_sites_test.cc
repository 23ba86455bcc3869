// The site lists of the README and of docs/HACKING.md against the sites the
// code defines, so that neither drifts from kErrorSites.
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/error_sites.h"

namespace moriven {
namespace {

using SiteSet = std::set<std::pair<int, int>>;

std::string ReadSourceFile(const std::string& name) {
  std::ifstream in(std::string(MORIVEN_SOURCE_DIR) + "/" + name,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

SiteSet CodeSites() {
  SiteSet sites;
  for (const ErrorSite& site : kErrorSites) {
    sites.insert({site.segment, site.offset});
  }
  return sites;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Whether text holds four hexadecimal digits at at.
bool FourHexDigitsAt(const std::string& text, std::size_t at) {
  if (at + 4 > text.size()) return false;
  for (std::size_t i = at; i < at + 4; ++i) {
    if (!IsHexDigit(text[i])) return false;
  }
  return true;
}

int HexAt(const std::string& text, std::size_t at) {
  return std::stoi(text.substr(at, 4), nullptr, 16);
}

// The text of a section from its heading to the next heading.
std::string Section(const std::string& text, const std::string& heading) {
  const std::size_t start = text.find(heading);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find("\n#", start + heading.size());
  return text.substr(start, end == std::string::npos ? end : end - start);
}

TEST(ErrorSites, HackingTableListsTheCodesSites) {
  const std::string table =
      Section(ReadSourceFile("docs/HACKING.md"), "## Run-time error sites");
  ASSERT_FALSE(table.empty());
  // Rows "| SSSS:OOOO | `kSite..."; a retired number has "—" in place of
  // its constant.
  SiteSet listed;
  for (std::size_t at = table.find("| "); at != std::string::npos;
       at = table.find("| ", at + 1)) {
    const std::size_t site = at + 2;
    if (FourHexDigitsAt(table, site) && table.compare(site + 4, 1, ":") == 0 &&
        FourHexDigitsAt(table, site + 5) &&
        table.compare(site + 9, 9, " | `kSite") == 0) {
      listed.insert({HexAt(table, site), HexAt(table, site + 5)});
    }
  }
  EXPECT_EQ(listed, CodeSites());
}

TEST(ErrorSites, ReadmeListsTheCodesSites) {
  const std::string section =
      Section(ReadSourceFile("README.md"), "### Run-time errors");
  // "Run control: 0001 ..., 0003 ...; dictionary: 0101 and 0102 ...;
  // platform: 0001 ..." after the constants are named.
  const std::size_t list = section.find("in its code).");
  ASSERT_NE(list, std::string::npos);
  std::string text = section.substr(list);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  const std::pair<const char*, int> modules[] = {
      {"Run control:", kAppSegment},
      {"dictionary:", kDictionarySegment},
      {"platform:", kPlatformSegment}};
  SiteSet listed;
  for (const auto& [label, segment] : modules) {
    const std::size_t start = text.find(label);
    ASSERT_NE(start, std::string::npos) << label;
    const std::size_t end = text.find_first_of(";.", start);
    const std::string part = text.substr(start, end - start);
    // Each number of four hexadecimal digits standing as a word.
    for (std::size_t at = 0; at + 4 <= part.size(); ++at) {
      const bool word_start =
          at == 0 || !std::isalnum(static_cast<unsigned char>(part[at - 1]));
      const bool word_end =
          at + 4 == part.size() ||
          !std::isalnum(static_cast<unsigned char>(part[at + 4]));
      if (word_start && word_end && FourHexDigitsAt(part, at)) {
        listed.insert({segment, HexAt(part, at)});
      }
    }
  }
  EXPECT_EQ(listed, CodeSites());
}

}  // namespace
}  // namespace moriven
