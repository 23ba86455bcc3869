// The normal mode's forms registered, and what became of each reported.
//
// Each generated form goes to the dictionary as the dictionary's own
// description of what to store. The outcome is reported on standard output
// after the form's line: " を登録しました" (behind the line
// "### 拡張ブロックを作成します #N" when block N was added at the chain's
// end for it), " は登録されています", " はこれ以上おなじ読みで登録できません"
// or " は読みが不正です". When standard output is redirected, a form that
// met a group also gets the progress line on the console:
// "登録中です.. N 件" and a bare CR, N the forms registered so far.
#ifndef MORIVEN_APP_FORM_REGISTRATION_H_
#define MORIVEN_APP_FORM_REGISTRATION_H_

#include <string>
#include <string_view>

#include "base/sink.h"
#include "conjugation/expansion.h"
#include "conjugation/form_entry.h"
#include "dictionary/dictionary.h"
#include "wordfile/word_entry.h"

namespace moriven {

// What the dictionary stores for a generated form.
FormToStore ToStore(const WordEntry& entry, const FormEntry& form);

// The forms of a removal run taken out, each reported after its line:
// " を削除しました", " は登録されていません" or " は読みが不正です".
class RemovingSink : public FormSink {
 public:
  RemovingSink(DictionaryRemoval* dictionary, OutputSink* out)
      : dictionary_(dictionary), out_(out) {}
  RemovingSink(const RemovingSink&) = delete;
  RemovingSink& operator=(const RemovingSink&) = delete;

  void AcceptForm(const WordEntry& entry, const FormEntry& form,
                  std::string_view current_line) override;

 private:
  DictionaryRemoval* dictionary_;
  OutputSink* out_;
};

class RegisteringSink : public FormSink {
 public:
  RegisteringSink(DictionaryRegistration* dictionary, OutputSink* out,
                  OutputSink* console, bool output_redirected);
  RegisteringSink(const RegisteringSink&) = delete;
  RegisteringSink& operator=(const RegisteringSink&) = delete;

  void AcceptForm(const WordEntry& entry, const FormEntry& form,
                  std::string_view current_line) override;

 private:
  DictionaryRegistration* dictionary_;
  OutputSink* out_;
  OutputSink* console_;
  bool output_redirected_;
  // Where the counts go while the console keeps the last line's pieces.
  ProgressLane* progress_lane_ = nullptr;
};

}  // namespace moriven

#endif  // MORIVEN_APP_FORM_REGISTRATION_H_
