// The state one run carries from phase to phase and the channels it
// writes to and reads its keys from.
#ifndef MORIVEN_APP_RUN_STATE_H_
#define MORIVEN_APP_RUN_STATE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/run_report.h"
#include "app/word_source.h"
#include "base/sink.h"
#include "dictionary/dictionary.h"
#include "dictionary/replacement.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"

namespace moriven {

// The program-wide state of one run, owned by the run sequence.
struct RunState {
  CommandOptions options;  // taken out of MORIVEN_OPTIONS and the line
  // What MORIVEN_OPTIONS held that it may not; its options are then unused.
  std::optional<std::string> refused_environment_option;
  bool listing_mode = false;       // "/EXTRA" or -l: forms listed
  bool output_redirected = false;  // standard output is not a terminal
  std::string word_file_name;      // never cut: a cut path names another file
  platform::File word_file;
  // The word file as the line reader sees it; made once the file is open.
  std::unique_ptr<WordFileSource> word_source;
  std::string dictionary_path;  // never cut, as word_file_name
  // The absolute path that names the dictionary, for the closing line.
  std::string dictionary_shown_path;
  // The system's files, which the update changes; it outlives the update.
  platform::SystemFileSystem file_system;
  // The update of the dictionary at dictionary_path (normal mode), from
  // its lock to its commit; destroyed, it leaves the path as it was.
  std::unique_ptr<DictionaryUpdate> update;
  // What the run tells about its lines and forms; set by RunMainLoop
  // (before the dictionary, which writes its progress line through it).
  std::unique_ptr<RunReport> report;
  DictionaryOptions dictionary_options;  // how the update opens it
  BackupPolicy backup_policy;            // how a replaced dictionary is kept
  InputEncoding input_encoding = InputEncoding::kAuto;  // --input-encoding
  RegistrationTally tally;  // normal mode, after the main loop
  InputEncoding likely_encoding = InputEncoding::kAuto;  // for the hint
};

// The channels a run writes to and reads its keys from.
struct RunChannels {
  OutputSink* out;      // standard output: reports and the listing
  OutputSink* console;  // Console: everything meant for the user
  platform::KeySource* keys;
  // Standard output for a UTF-8 word file, whose reports and listing go out
  // in UTF-8 with LF line ends; out when null.
  OutputSink* utf8_out = nullptr;
  bool console_terminal = false;  // console shows on a terminal
  // Told once the word file's encoding is known whether it is UTF-8 (a
  // redirected console then takes that encoding); may be empty.
  std::function<void(bool utf8)> word_file_read = nullptr;
};

}  // namespace moriven

#endif  // MORIVEN_APP_RUN_STATE_H_
