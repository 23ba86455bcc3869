// The call sites a run-time error's location "SSSS:OOOO" names: SSSS the
// module (1 run control, 2 word file, 3 conjugation, 4 dictionary,
// 5 platform), OOOO a number fixed for one call site of that module. A
// retired number stays retired, so that an old report still names one
// place. The README and docs/HACKING.md list the same sites; a test keeps
// them equal to kErrorSites.
#ifndef MORIVEN_BASE_ERROR_SITES_H_
#define MORIVEN_BASE_ERROR_SITES_H_

#include <cstdint>

namespace moriven {

inline constexpr std::uint16_t kAppSegment = 1;
inline constexpr std::uint16_t kSiteWordFileRead = 0x0001;
inline constexpr std::uint16_t kSiteMemory = 0x0003;

inline constexpr std::uint16_t kDictionarySegment = 4;
inline constexpr std::uint16_t kSiteCreateHeaderBlock = 0x0101;
inline constexpr std::uint16_t kSiteCreateDataBlock = 0x0102;
inline constexpr std::uint16_t kSiteReadHeader = 0x0104;

inline constexpr std::uint16_t kPlatformSegment = 5;
inline constexpr std::uint16_t kSiteStandardOutputWrite = 0x0001;

struct ErrorSite {
  std::uint16_t segment;
  std::uint16_t offset;
};

// Every site in use.
inline constexpr ErrorSite kErrorSites[] = {
    {kAppSegment, kSiteWordFileRead},
    {kAppSegment, kSiteMemory},
    {kDictionarySegment, kSiteCreateHeaderBlock},
    {kDictionarySegment, kSiteCreateDataBlock},
    {kDictionarySegment, kSiteReadHeader},
    {kPlatformSegment, kSiteStandardOutputWrite},
};

}  // namespace moriven

#endif  // MORIVEN_BASE_ERROR_SITES_H_
