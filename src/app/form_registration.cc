/*
 * Hands generated forms one at a time to the dictionary, to be stored or taken out, and writes a
 * report line chosen by the status that comes back. Both sinks build the dictionary's record with
 * ToStore. The registering sink may then show a running count on the console, first as a whole
 * line and afterwards through the lane the console offers.
 */
#include "app/form_registration.h"

#include "text/dbcs.h"
#include "text/sjis_literal.h"

namespace moriven {

namespace {

constexpr int kDecimal = 10;

// Decimal digits, no leading zeros.
Text255 Decimal(std::int32_t value) { return NumberToText(value, 1, kDecimal); }

}  // namespace

FormToStore ToStore(const WordEntry& entry, const FormEntry& form) {
  FormToStore store;
  store.reading = entry.reading;
  store.word = entry.word;
  // Filled by position, so this order must follow the struct's own; the codes come from the form,
  // the rest from its entry.
  store.codes = {form.pos_code, form.conn_code, form.form_code};
  store.split_pos = entry.split_pos;
  store.word2 = entry.word2;
  return store;
}

void RemovingSink::AcceptForm(const WordEntry& entry, const FormEntry& form,
                              std::string_view current_line) {
  switch (dictionary_->Remove(ToStore(entry, form))) {
    case RemoveStatus::kRemoved:
      out_->WriteReport(current_line, " を削除しました"_sj);
      return;
    case RemoveStatus::kAbsent:
      out_->WriteReport(current_line, " は登録されていません"_sj);
      return;
    case RemoveStatus::kBadReading:
      out_->WriteReport(current_line, " は読みが不正です"_sj);
      return;
    case RemoveStatus::kIndexedBlock:
      out_->WriteReport(current_line, " は削除できません"_sj);
      return;
  }
}

RegisteringSink::RegisteringSink(DictionaryRegistration* dictionary,
                                 OutputSink* out, OutputSink* console,
                                 bool output_redirected)
    : dictionary_(dictionary),
      out_(out),
      console_(console),
      output_redirected_(output_redirected) {}

void RegisteringSink::AcceptForm(const WordEntry& entry, const FormEntry& form,
                                 std::string_view current_line) {
  const RegisterResult result = dictionary_->Register(ToStore(entry, form));
  switch (result.status) {
    case RegisterStatus::kRegistered:
      // The block's note goes out before the form's own report, so block 17 gives a line ending in
      // "#17" and then the form's line.
      if (result.extension_block) {
        out_->Write("### 拡張ブロックを作成します #"_sj);
        out_->WriteLine(Decimal(*result.extension_block).view());
      }
      out_->WriteReport(current_line, " を登録しました"_sj);
      break;
    case RegisterStatus::kAlreadyRegistered:
      out_->WriteReport(current_line, " は登録されています"_sj);
      break;
    case RegisterStatus::kGroupFull:
      out_->WriteReport(current_line,
                        " はこれ以上おなじ読みで登録できません"_sj);
      break;
    case RegisterStatus::kBadReading:
      out_->WriteReport(current_line, " は読みが不正です"_sj);
      return;  // no group was met
  }
  // Forms already registered or refused by a full group get here too and show the count unchanged.
  if (!output_redirected_ || result.into_empty_block) return;
  // Composed by the console only if it shows it: on a terminal most lines
  // are dropped for the next one. While nothing else is written there, the
  // count alone goes to the console's end.
  const std::int64_t count = dictionary_->RegisteredCount();
  // The lane is null until a whole line has been written; a false answer from it falls through to
  // writing a whole line again.
  if (progress_lane_ != nullptr && progress_lane_->CountProgress(count)) {
    return;
  }
  console_->WriteCountedProgress({"登録中です.. "_sj, count, " 件\r"_sj});
  // Asked for anew after each whole line, since the console may offer no lane, and null then keeps
  // whole lines coming.
  progress_lane_ = console_->progress_lane();
}

}  // namespace moriven
