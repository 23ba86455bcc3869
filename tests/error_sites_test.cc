// The site lists of the README and of docs/HACKING.md against the sites the
// code defines, so that neither drifts from kErrorSites.
#include <fstream>
#include <regex>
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
  // Rows naming a constant; a retired number has "—" in its place.
  const std::regex row(R"(\| ([0-9A-F]{4}):([0-9A-F]{4}) \| `kSite)");
  SiteSet listed;
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end;
       ++it) {
    listed.insert(
        {std::stoi((*it)[1], nullptr, 16), std::stoi((*it)[2], nullptr, 16)});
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
  const std::regex number(R"(\b[0-9A-F]{4}\b)");
  SiteSet listed;
  for (const auto& [label, segment] : modules) {
    const std::size_t start = text.find(label);
    ASSERT_NE(start, std::string::npos) << label;
    const std::size_t end = text.find_first_of(";.", start);
    const std::string part = text.substr(start, end - start);
    for (std::sregex_iterator it(part.begin(), part.end(), number), stop;
         it != stop; ++it) {
      listed.insert({segment, std::stoi(it->str(), nullptr, 16)});
    }
  }
  EXPECT_EQ(listed, CodeSites());
}

}  // namespace
}  // namespace moriven
