#include "app/run_loop.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "app/form_registration.h"
#include "app/run_texts.h"
#include "base/fatal_error.h"
#include "conjugation/entry_loop.h"
#include "conjugation/expansion.h"
#include "conjugation/listing.h"
#include "conjugation/verb_recognition.h"
#include "platform/signals.h"
#include "text/sjis_literal.h"
#include "wordfile/line_reader.h"
#include "wordfile/word_entry.h"

namespace moriven {
namespace {

constexpr std::string_view kCreatedText = "を作成しました"_sj;
constexpr std::string_view kAddedText = "に追加しました"_sj;
constexpr std::string_view kRemovedText = "から削除しました"_sj;
constexpr std::string_view kDoneText = "終了しました"_sj;
// What a --dry-run would have done, and that it did not.
constexpr std::string_view kWouldCreateText = "を作成します"_sj;
constexpr std::string_view kWouldAddText = "に追加します"_sj;
constexpr std::string_view kWouldRemoveText = "から削除します"_sj;
constexpr std::string_view kDryRunText =
    " (--dry-run なので何も変えていません)"_sj;

}  // namespace

void RunMainLoop(const RunChannels& io, RunState* state) {
  WordFileSource& source = *state->word_source;
  OutputSink* out =
      source.utf8() && io.utf8_out != nullptr ? io.utf8_out : io.out;
  state->report = std::make_unique<RunReport>(io.console, state->word_file_name,
                                              state->options.verbose);
  RunReport* report = state->report.get();
  std::optional<RegisteringSink> registering;
  std::optional<RemovingSink> removing;
  FormSink* forms = nullptr;
  DictionaryRegistration* registration = nullptr;
  DictionaryRemoval* removal = nullptr;
  if (!state->listing_mode) {
    // Quiet: no progress line.
    if (state->options.remove) {
      removal = state->update->Removals(state->dictionary_options);
      forms = &removing.emplace(removal, out);
    } else {
      registration = state->update->Registrations(state->dictionary_options);
      forms = &registering.emplace(
          registration, out, report->progress_console(),
          state->output_redirected && !state->options.quiet);
    }
  }
  // Forms each verb's entry lists, counted once rather than per entry.
  std::array<int, 4> listed_per_verb{};
  for (VerbKind kind : {kVerbIku, kVerbYuku, kVerbKuru, kVerbSuru}) {
    listed_per_verb[kind] = ListingFormCount(kind);
  }
  LineReader reader(&source);
  ForEachEntry(
      &reader, out, report,
      [&](const WordEntry& entry, const Recognition& recognition,
          Text255* line) {
        if (state->listing_mode) {
          ListEntry(entry, recognition, line, out);
          report->FormsListed(listed_per_verb[recognition.verb_kind]);
        } else {
          ExpandEntry(entry, recognition, false, line, forms);
        }
      },
      [] { platform::ThrowIfInterrupted(); });
  if (removal != nullptr) {
    state->tally = {removal->RemovedCount(), removal->AbsentCount(),
                    removal->RefusedCount()};
  } else if (registration != nullptr) {
    state->tally = {registration->RegisteredCount(),
                    registration->PresentCount(), registration->RefusedCount()};
  }
  // A signal during the last read ends the run by it, not with the
  // closing line.
  platform::ThrowIfInterrupted();
}

void EndIfNothingRead(const RunState& state, bool show_hint,
                      OutputSink* console) {
  if (state.listing_mode || !state.report || !state.report->NothingAccepted()) {
    return;
  }
  state.report->WriteNothingRead();
  WriteUnchangedNote(state.dictionary_shown_path, console);
  const WordFileSource& source = *state.word_source;
  if (show_hint && source.guessed()) {
    state.report->WriteGuessedEncoding(source.kind());
    state.report->WriteEncodingHint(source.kind(), state.likely_encoding);
  }
  throw FatalError::Message({}, 1);
}

void WriteClosingLine(const RunState& state, OutputSink* console) {
  if (state.listing_mode) {
    console->WriteLine(kDoneText);
    return;
  }
  // The extra line end ends the progress line, which stops at a bare CR.
  if (state.output_redirected && !state.options.quiet) {
    console->Write(kLineEnd);
  }
  console->Write(kLineEnd);
  WriteQuotedPath(console, state.dictionary_shown_path);
  console->Write(" ");
  const bool existing = state.dictionary_options.existing;
  if (state.options.dry_run) {
    console->Write(state.options.remove ? kWouldRemoveText
                   : existing           ? kWouldAddText
                                        : kWouldCreateText);
    console->WriteLine(kDryRunText);
    return;
  }
  console->WriteLine(state.options.remove ? kRemovedText
                     : existing           ? kAddedText
                                          : kCreatedText);
  if (const auto& backup = state.update->backup_path()) {
    // Named as the dictionary is, the backup's name being the path's and
    // more.
    console->Write("前の辞書は "_sj);
    WriteQuotedPath(console, state.dictionary_shown_path +
                                 backup->substr(state.dictionary_path.size()));
    console->WriteLine(" に残しました"_sj);
  }
}

void WriteRunSummary(const RunState& state) {
  if (!state.report) return;
  const WordFileSource& source = *state.word_source;
  if (source.guessed()) {
    state.report->WriteGuessedEncoding(source.kind());
    state.report->WriteEncodingHint(source.kind(), state.likely_encoding);
  }
  state.report->WriteTypedKanaTaken(source.kind(), source.first_typed_kana());
  if (state.listing_mode) {
    state.report->WriteListingSummary();
  } else {
    state.report->WriteSummary(state.tally, state.options.remove);
  }
  state.report->WriteNothingAccepted();
}

int CompleteRunCode(const RunState& state) {
  const bool refused = (state.report && state.report->refused_lines() != 0) ||
                       state.tally.refused != 0;
  return state.options.strict && refused ? kStrictExitCode : 0;
}

}  // namespace moriven
