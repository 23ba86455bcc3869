// The Windows side of File: positioned reads beside sequential ones, the
// dictionary's lock and refusals, and the error numbers of Linux.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/util_win32.h"
#include "temp_dir.h"

namespace moriven::platform {
namespace {

// Each test gets its own temporary directory; Put writes a file there and returns its full path
// for the File calls.
class WindowsFile : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const std::string& bytes) {
    dir_.WriteFile(name, bytes);
    return dir_.Path(name);
  }

  e2e::TempDir dir_;
};

TEST_F(WindowsFile, APositionedReadLeavesTheSequentialPosition) {
  Result<File> opened = File::OpenForReading(Put("words.txt", "abcdef"));
  ASSERT_TRUE(opened.ok());
  const File& file = opened.value();
  char buf[2];
  ASSERT_EQ(file.Read(buf, 2).value(), 2u);
  EXPECT_EQ(std::string(buf, 2), "ab");
  // The first Read left the position at 2. Windows moves a synchronous handle's position even for
  // a read at a given offset, so a ReadAt that left it at 6 would make the next Read find the end,
  // not "cd".
  ASSERT_EQ(file.ReadAt(4, buf, 2).value(), 2u);
  EXPECT_EQ(std::string(buf, 2), "ef");
  ASSERT_EQ(file.Read(buf, 2).value(), 2u);
  EXPECT_EQ(std::string(buf, 2), "cd");
}

TEST_F(WindowsFile, ALockedDictionaryStaysReadable) {
  const std::string path = Put("KOV$$$.DIC", "dictionary");
  Result<File> first = File::OpenForUpdate(path);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value().TryLock(), std::nullopt);

  // kovdump reads a dictionary while a run holds it; its lock is taken.
  Result<File> reader = File::OpenForReading(path);
  ASSERT_TRUE(reader.ok());
  const MaybeError locked = reader.value().TryLock();
  ASSERT_TRUE(locked.has_value());
  EXPECT_EQ(locked->problem, FileProblem::kLocked);
  EXPECT_EQ(locked->number, 5);
  // A second open for a change is another program's.
  Result<File> second = File::OpenForUpdate(path);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().problem, FileProblem::kInUse);

  char buf[10];
  EXPECT_EQ(reader.value().ReadAt(0, buf, sizeof buf).value(), 10u);
  EXPECT_TRUE(first.value().SameFileAs(reader.value()));
  Result<File> other = File::OpenForReading(Put("x", "x"));
  EXPECT_FALSE(first.value().SameFileAs(other.value()));
}

TEST_F(WindowsFile, RefusedDictionaryPaths) {
  const std::string read_only = dir_.Path("read-only.dic");
  dir_.WriteFile("read-only.dic", "x", 0444);
  const std::string existing = Put("existing.dic", "x");
  std::filesystem::create_directory(dir_.Path("folder"));
  // The calls run in order while the array is built, and the loop only checks their results. The
  // number separates cases that share a problem (2 for a missing file, 3 for a missing folder),
  // and the problem separates the three that share 5.
  const struct {
    const char* label;
    Result<File> result;
    FileProblem problem;
    int number;
  } cases[] = {
      {"missing", File::OpenForUpdate(dir_.Path("absent.dic")),
       FileProblem::kNotFound, 2},
      {"no folder", File::CreateNew(dir_.Path("absent\\KOV$$$.DIC")),
       FileProblem::kNotFound, 3},
      {"read-only", File::OpenForUpdate(read_only), FileProblem::kReadOnly, 5},
      {"directory", File::OpenForUpdate(dir_.Path("folder")),
       FileProblem::kDirectory, 5},
      {"exists", File::CreateNew(existing), FileProblem::kExists, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_FALSE(c.result.ok());
    EXPECT_EQ(c.result.error().problem, c.problem);
    EXPECT_EQ(c.result.error().number, c.number);
  }
}

TEST_F(WindowsFile, ANameShiftJisCannotWriteOpensNoLookAlike) {
  // A best-fit conversion would turn the accented letter into a plain e, so these files stand
  // where a wrong open would succeed.
  Put("cafe.txt", "look-alike");
  Put("cafe.dic", "look-alike");
  const std::wstring folder = WideFromShiftJis(dir_.Path(""));
  const std::string text = ShiftJisFromWide(folder + L"caf\u00E9.txt");
  const std::string dictionary = ShiftJisFromWide(folder + L"caf\u00E9.dic");
  // Shift_JIS has no such letter, so the conversion leaves "?", which no Windows file name may
  // contain.
  ASSERT_EQ(text, dir_.Path("caf?.txt"));
  const struct {
    const char* label;
    Result<File> result;
  } cases[] = {
      {"reading", File::OpenForReading(text)},
      {"regular", File::OpenRegularForReading(text)},
      {"read-write", File::OpenForReadWrite(dictionary)},
      {"update", File::OpenForUpdate(dictionary)},
      {"create", File::Create(dictionary)},
      {"create new", File::CreateNew(dictionary)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_FALSE(c.result.ok());
    EXPECT_EQ(c.result.error().problem, FileProblem::kUnnamable);
    EXPECT_EQ(c.result.error().number, 3);
  }
  EXPECT_EQ(WhyNotExistingFile(text)->problem, FileProblem::kUnnamable);
  // A call that changed a look-alike before failing would show here.
  EXPECT_EQ(dir_.ReadFile("cafe.txt"), "look-alike");
  EXPECT_EQ(dir_.ReadFile("cafe.dic"), "look-alike");
}

// Another program's handle on the dictionary, shared as given.
class HeldOpen {
 public:
  HeldOpen(const std::string& path, DWORD share)
      : handle_(::CreateFileW(WideFromShiftJis(path).c_str(), GENERIC_READ,
                              share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldOpen() { ::CloseHandle(handle_); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// A dictionary another program has open is in use: at the open when it
// does not let the file be deleted (so the rename over it would fail at the
// end), else at the rename, which nothing lets replace an open file.
TEST_F(WindowsFile, AFileAnotherProgramHoldsIsInUse) {
  const std::string path = Put("KOV$$$.DIC", "x");
  const DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
  for (DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ}, kShareReadWrite}) {
    SCOPED_TRACE(share);
    HeldOpen held(path, share);
    ASSERT_TRUE(held.ok());
    Result<File> opened = File::OpenForUpdate(path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().problem, FileProblem::kInUse);
    EXPECT_EQ(opened.error().number, 5);  // a sharing violation
  }

  HeldOpen shared(path, kShareReadWrite | FILE_SHARE_DELETE);
  ASSERT_TRUE(shared.ok());
  EXPECT_TRUE(File::OpenForUpdate(path).ok());
  const std::string new_path = Put("KOV$$$.DIC.new", "y");
  SystemFileSystem file_system;
  const MaybeError renamed = file_system.Rename(new_path, path);
  if (renamed) {  // Windows 10 replaces it with POSIX semantics
    EXPECT_EQ(renamed->problem, FileProblem::kInUse);
    EXPECT_EQ(renamed->number, 5);
  }
}

// Nobody else has it open: a refused rename is what the system said.
TEST_F(WindowsFile, ARenameRefusedForAnotherReasonIsNotInUse) {
  const std::string new_path = Put("new.dic", "y");
  std::filesystem::create_directory(dir_.Path("folder"));
  SystemFileSystem file_system;
  const MaybeError renamed = file_system.Rename(new_path, dir_.Path("folder"));
  ASSERT_TRUE(renamed.has_value());
  EXPECT_NE(renamed->problem, FileProblem::kInUse);
}

TEST_F(WindowsFile, ALinkAtTheDictionaryPathIsNotFollowed) {
  const std::string target = Put("target.dic", "x");
  const std::string link = dir_.Path("KOV$$$.DIC");
  // Windows lets only some users make links; Wine says it made one and
  // makes none.
  const DWORD attributes =
      ::CreateSymbolicLinkW(WideFromShiftJis(link).c_str(),
                            WideFromShiftJis(target).c_str(), 0)
          ? ::GetFileAttributesW(WideFromShiftJis(link).c_str())
          : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "no symbolic links here";
  }
  // The target is an ordinary existing file, so following the link would not give kSymbolicLink.
  const Result<File> updated = File::OpenForUpdate(link);
  ASSERT_FALSE(updated.ok());
  EXPECT_EQ(updated.error().problem, FileProblem::kSymbolicLink);
  // The link's own name already occupies the path, so exclusive creation reports kExists instead.
  const Result<File> created = File::CreateNew(link);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().problem, FileProblem::kExists);
  EXPECT_EQ(dir_.ReadFile("target.dic"), "x");
}

}  // namespace
}  // namespace moriven::platform
