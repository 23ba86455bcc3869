/*
 * Feeds the entries of a word file to the listing or to the registrations or removals of the
 * plan's update, then writes what the user is told at the end. RunMainLoop makes the tally, and
 * the functions after it read that tally's report and counts, so it has to come first.
 * EndIfNothingRead leaves by an exception, which keeps a run that read nothing from going on to
 * its commit. WriteClosingLine asks the plan's update how it began, so in the normal mode the
 * update must still exist then.
 */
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

// These follow the quoted dictionary path and a blank, so they begin with a particle; kDoneText
// stands alone, for the listing.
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

// In the normal mode plan->update is used without a test, so it must have begun. Exactly one of
// registration and removal is then set; in listing mode both stay null and tally.forms keeps its
// initial value.
RunTally RunMainLoop(const RunChannels& io, const RunRequest& request,
                     RunPlan* plan) {
  const CommandOptions& options = request.options;
  const bool listing = plan->listing_mode;
  WordFileSource& source = *plan->word_source;
  OutputSink* out =
      source.utf8() && io.utf8_out != nullptr ? io.utf8_out : io.out;
  RunTally tally;
  // Held on the heap, so that the report's address stays the same when the tally is returned.
  tally.report = std::make_unique<RunReport>(
      io.console, request.names.word_file, options.verbose);
  RunReport* report = tally.report.get();
  // Only the sink the mode needs is built. forms points into it, so both optionals must outlive
  // the loop below.
  std::optional<RegisteringSink> registering;
  std::optional<RemovingSink> removing;
  FormSink* forms = nullptr;
  DictionaryRegistration* registration = nullptr;
  DictionaryRemoval* removal = nullptr;
  if (!listing) {
    // Quiet: no progress line.
    if (options.remove) {
      removal = plan->update->Removals({});
      forms = &removing.emplace(removal, out);
    } else {
      registration = plan->update->Registrations({});
      // WriteClosingLine tests the same condition to end the progress line; change the two
      // together.
      forms =
          &registering.emplace(registration, out, report->progress_console(),
                               request.output_redirected && !options.quiet);
    }
  }
  // Forms each verb's entry lists, counted once rather than per entry.
  std::array<int, 4> listed_per_verb{};
  // The kinds index an array of four, so their values must lie in 0 to 3.
  for (VerbKind kind : {kVerbIku, kVerbYuku, kVerbKuru, kVerbSuru}) {
    listed_per_verb[kind] = ListingFormCount(kind);
  }
  LineReader reader(&source);
  ForEachEntry(
      &reader, out, report,
      [&](const WordEntry& entry, const Recognition& recognition,
          Text255* line) {
        if (listing) {
          ListEntry(entry, recognition, line, out);
          report->FormsListed(listed_per_verb[recognition.verb_kind]);
        } else {
          ExpandEntry(entry, recognition, false, line, forms);
        }
      },
      [] { platform::ThrowIfInterrupted(); });
  // Both modes fill the same three fields: a removal's removed and absent counts stand where
  // registered and present ones do. WriteSummary picks the words to match.
  if (removal != nullptr) {
    tally.forms = {removal->RemovedCount(), removal->AbsentCount(),
                   removal->RefusedCount()};
  } else if (registration != nullptr) {
    tally.forms = {registration->RegisteredCount(),
                   registration->PresentCount(), registration->RefusedCount()};
  }
  // A signal during the last read ends the run by it, not with the
  // closing line.
  platform::ThrowIfInterrupted();
  return tally;
}

void EndIfNothingRead(const RunPlan& plan, const RunTally& tally,
                      bool show_hint, OutputSink* console) {
  if (plan.listing_mode || !tally.report->NothingAccepted()) return;
  tally.report->WriteNothingRead();
  WriteUnchangedNote(plan.dictionary_shown_path, console);
  const WordFileSource& source = *plan.word_source;
  // An encoding the user named gets no hint. WriteEncodingHint still has its own test and may
  // write nothing.
  if (show_hint && source.guessed()) {
    tally.report->WriteGuessedEncoding(source.kind());
    tally.report->WriteEncodingHint(source.kind(), source.likely_encoding());
  }
  // The message is empty because the lines above have already told the user why.
  throw FatalError::Message({}, 1);
}

void WriteClosingLine(const RunRequest& request, const RunPlan& plan,
                      OutputSink* console) {
  const CommandOptions& options = request.options;
  // Returns before plan.update is touched, as a listing has none.
  if (plan.listing_mode) {
    console->WriteLine(kDoneText);
    return;
  }
  // The extra line end ends the progress line, which stops at a bare CR.
  if (request.output_redirected && !options.quiet) {
    console->Write(kLineEnd);
  }
  console->Write(kLineEnd);
  WriteQuotedPath(console, plan.dictionary_shown_path);
  console->Write(" ");
  // BeginRunUpdate copies only for options.add or options.remove, so a dictionary that was
  // overwritten is reported as created, as is one that --add found missing.
  const bool existing = plan.update->copied();
  if (options.dry_run) {
    console->Write(options.remove ? kWouldRemoveText
                   : existing     ? kWouldAddText
                                  : kWouldCreateText);
    console->WriteLine(kDryRunText);
    return;
  }
  // Removal is tested first, since its update is a copy too and would otherwise read as an
  // addition.
  console->WriteLine(options.remove ? kRemovedText
                     : existing     ? kAddedText
                                    : kCreatedText);
  if (const auto& backup = plan.update->backup_path()) {
    // Named as the dictionary is, the backup's name being the path's and
    // more.
    console->Write("前の辞書は "_sj);
    // With dictionary "a.dic", shown as "/w/a.dic", and backup "a.dic.bak", substr(5) gives ".bak"
    // and the line names "/w/a.dic.bak". The backup path must begin with names.dictionary for this
    // to hold.
    WriteQuotedPath(console,
                    plan.dictionary_shown_path +
                        backup->substr(request.names.dictionary.size()));
    console->WriteLine(" に残しました"_sj);
  }
}

void WriteRunSummary(const RunRequest& request, const RunPlan& plan,
                     const RunTally& tally) {
  const WordFileSource& source = *plan.word_source;
  RunReport& report = *tally.report;
  if (source.guessed()) {
    report.WriteGuessedEncoding(source.kind());
    report.WriteEncodingHint(source.kind(), source.likely_encoding());
  }
  report.WriteTypedKanaTaken(source.kind(), source.first_typed_kana());
  if (plan.listing_mode) {
    report.WriteListingSummary();
  } else {
    report.WriteSummary(tally.forms, request.options.remove);
  }
  report.WriteNothingAccepted();
}

// Words already present, or absent at a removal, are not refusals and leave the code at 0.
int CompleteRunCode(const RunRequest& request, const RunTally& tally) {
  const bool refused =
      tally.report->refused_lines() != 0 || tally.forms.refused != 0;
  return request.options.strict && refused ? kStrictExitCode : 0;
}

}  // namespace moriven
