// What the phases of a run hand each other (the request they all read,
// the plan preparing makes, the tally of the main loop) and the channels
// the run writes to and reads its keys from.
#ifndef MORIVEN_APP_RUN_PHASES_H_
#define MORIVEN_APP_RUN_PHASES_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/failure_text.h"
#include "app/run_report.h"
#include "app/word_source.h"
#include "base/sink.h"
#include "dictionary/update.h"
#include "platform/file.h"
#include "platform/keyboard.h"

namespace moriven {

// What the command line and the environment ask of a run, taken apart
// before its first phase; every phase reads it, none changes it.
struct RunRequest {
  CommandOptions options;  // taken out of MORIVEN_OPTIONS and the line
  // What MORIVEN_OPTIONS held that it may not; its options are then unused.
  std::optional<std::string> refused_environment_option;
  InputEncoding input_encoding = InputEncoding::kAuto;  // --input-encoding
  bool output_redirected = false;  // standard output is not a terminal
  // The run's paths, from the line and TMP alone, for the detail lines.
  RunNames names;
};

// What preparing the run made: the word file open and, in the normal
// mode, the dictionary's update begun. The main loop reads from it and
// writes through it; the commit and the closing line end it.
struct RunPlan {
  bool listing_mode = false;  // "/EXTRA" or -l: forms listed
  // Held at one address: the source and the update point at it.
  std::unique_ptr<platform::File> word_file;
  // The word file as the line reader sees it.
  std::unique_ptr<WordFileSource> word_source;
  // The absolute path that names the dictionary, for the closing line.
  std::string dictionary_shown_path;
  // The update of the dictionary at names.dictionary (normal mode), from
  // its lock to its commit; destroyed, it leaves the path as it was.
  std::unique_ptr<DictionaryUpdate> update;
};

// What the main loop made: what the run tells of its lines and forms, and
// in the normal mode the tally of the forms.
struct RunTally {
  std::unique_ptr<RunReport> report;
  RegistrationTally forms;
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

#endif  // MORIVEN_APP_RUN_PHASES_H_
