// Shift_JIS literals written readably: "持って行く"_sj.
//
// The source is UTF-8; the program's text is Shift_JIS (code page 932, so
// 0x5C stays a backslash). The literal operator converts at compile time and
// yields a std::string_view of static storage. Kana, half-width katakana,
// full-width digits and Latin letters are converted by arithmetic; every
// other character must stand in kSjisPairs below, or the literal does not
// compile. A unit test checks the table against the C library's converter.
#ifndef MORIVEN_TEXT_SJIS_LITERAL_H_
#define MORIVEN_TEXT_SJIS_LITERAL_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace moriven {

struct SjisPair {
  char32_t code_point;
  std::uint16_t sjis;  // lead byte in the high half
};

// Characters other than kana, full-width digits and Latin letters that the
// program's literals use.
inline constexpr SjisPair kSjisPairs[] = {
    {0x00D7, 0x817E},  // ×
    {0x2018, 0x8165},  // ‘
    {0x2019, 0x8166},  // ’
    {0x201D, 0x8168},  // ”
    {0x2026, 0x8163},  // …
    {0x2192, 0x81A8},  // →
    {0x2212, 0x817C},  // −
    {0x2260, 0x8182},  // ≠
    {0x3000, 0x8140},  // 　
    {0x3001, 0x8141},  // 、
    {0x3002, 0x8142},  // 。
    {0x300C, 0x8175},  // 「
    {0x300D, 0x8176},  // 」
    {0x3013, 0x81AC},  // 〓
    {0x309B, 0x814A},  // ゛
    {0x309C, 0x814B},  // ゜
    {0x30FB, 0x8145},  // ・
    {0x30FC, 0x815B},  // ー
    {0x4E00, 0x88EA},  // 一
    {0x4E09, 0x8E4F},  // 三
    {0x4E0A, 0x8FE3},  // 上
    {0x4E0D, 0x9573},  // 不
    {0x4E2D, 0x9286},  // 中
    {0x4E86, 0x97B9},  // 了
    {0x4E8C, 0x93F1},  // 二
    {0x4EE4, 0x97DF},  // 令
    {0x4EE5, 0x88C8},  // 以
    {0x4EEE, 0x89BC},  // 仮
    {0x4EF6, 0x8C8F},  // 件
    {0x4F53, 0x91CC},  // 体
    {0x4F55, 0x89BD},  // 何
    {0x4F59, 0x975D},  // 余
    {0x4F5C, 0x8DEC},  // 作
    {0x4F7F, 0x8E67},  // 使
    {0x5024, 0x926C},  // 値
    {0x5148, 0x90E6},  // 先
    {0x5168, 0x9153},  // 全
    {0x51FA, 0x8F6F},  // 出
    {0x5206, 0x95AA},  // 分
    {0x5225, 0x95CA},  // 別
    {0x524A, 0x8DED},  // 削
    {0x524D, 0x914F},  // 前
    {0x529B, 0x97CD},  // 力
    {0x52A0, 0x89C1},  // 加
    {0x52A9, 0x8F95},  // 助
    {0x52C9, 0x95D7},  // 勉
    {0x5358, 0x9250},  // 単
    {0x53E5, 0x8BE5},  // 句
    {0x53EF, 0x89C2},  // 可
    {0x53F7, 0x8D86},  // 号
    {0x5408, 0x8D87},  // 合
    {0x540D, 0x96BC},  // 名
    {0x547D, 0x96BD},  // 命
    {0x54C1, 0x9569},  // 品
    {0x5728, 0x8DDD},  // 在
    {0x5883, 0x8BAB},  // 境
    {0x5909, 0x95CF},  // 変
    {0x5927, 0x91E5},  // 大
    {0x5931, 0x8EB8},  // 失
    {0x59CB, 0x8E6E},  // 始
    {0x5B57, 0x8E9A},  // 字
    {0x5B58, 0x91B6},  // 存
    {0x5B9A, 0x92E8},  // 定
    {0x5B9F, 0x8EC0},  // 実
    {0x5C02, 0x90EA},  // 専
    {0x5C3D, 0x9073},  // 尽
    {0x5C3E, 0x94F6},  // 尾
    {0x5E38, 0x8FED},  // 常
    {0x5F0F, 0x8EAE},  // 式
    {0x5F15, 0x88F8},  // 引
    {0x5F35, 0x92A3},  // 張
    {0x5F37, 0x8BAD},  // 強
    {0x5F62, 0x8C60},  // 形
    {0x5F8C, 0x8CE3},  // 後
    {0x6163, 0x8AB5},  // 慣
    {0x6210, 0x90AC},  // 成
    {0x624B, 0x8EE8},  // 手
    {0x62E1, 0x8A67},  // 拡
    {0x6301, 0x8E9D},  // 持
    {0x6307, 0x8E77},  // 指
    {0x63A5, 0x90DA},  // 接
    {0x6557, 0x9473},  // 敗
    {0x6570, 0x9094},  // 数
    {0x6587, 0x95B6},  // 文
    {0x65B0, 0x9056},  // 新
    {0x66F8, 0x8F91},  // 書
    {0x6700, 0x8DC5},  // 最
    {0x672A, 0x96A2},  // 未
    {0x6765, 0x9788},  // 来
    {0x69CB, 0x8D5C},  // 構
    {0x6A19, 0x9557},  // 標
    {0x6B62, 0x8E7E},  // 止
    {0x6B63, 0x90B3},  // 正
    {0x6B8B, 0x8E63},  // 残
    {0x6C17, 0x8B43},  // 気
    {0x6E96, 0x8F80},  // 準
    {0x6F22, 0x8ABF},  // 漢
    {0x7136, 0x9152},  // 然
    {0x7279, 0x93C1},  // 特
    {0x7406, 0x979D},  // 理
    {0x74B0, 0x8AC2},  // 環
    {0x7528, 0x9770},  // 用
    {0x7531, 0x9752},  // 由
    {0x756A, 0x94D4},  // 番
    {0x7570, 0x88D9},  // 異
    {0x767B, 0x936F},  // 登
    {0x767D, 0x9492},  // 白
    {0x793A, 0x8EA6},  // 示
    {0x79FB, 0x88DA},  // 移
    {0x7A7A, 0x8BF3},  // 空
    {0x7B26, 0x9584},  // 符
    {0x7D42, 0x8F49},  // 終
    {0x7D50, 0x8C8B},  // 結
    {0x7F6E, 0x9275},  // 置
    {0x884C, 0x8D73},  // 行
    {0x8868, 0x955C},  // 表
    {0x89D2, 0x8A70},  // 角
    {0x8A00, 0x8CBE},  // 言
    {0x8A31, 0x8B96},  // 許
    {0x8A5E, 0x8E8C},  // 詞
    {0x8A9E, 0x8CEA},  // 語
    {0x8AAD, 0x93C7},  // 読
    {0x8DB3, 0x91AB},  // 足
    {0x8F9E, 0x8EAB},  // 辞
    {0x8FFD, 0x92C7},  // 追
    {0x9014, 0x9372},  // 途
    {0x9020, 0x91A2},  // 造
    {0x9023, 0x9841},  // 連
    {0x9055, 0x88E1},  // 違
    {0x9332, 0x985E},  // 録
    {0x9589, 0x95C2},  // 閉
    {0x958B, 0x8A4A},  // 開
    {0x9593, 0x8AD4},  // 間
    {0x9664, 0x8F9C},  // 除
    {0x982D, 0x93AA},  // 頭
    {0x9AD8, 0x8D82},  // 高
    {0xFF01, 0x8149},  // ！
    {0xFF03, 0x8194},  // ＃
    {0xFF04, 0x8190},  // ＄
    {0xFF05, 0x8193},  // ％
    {0xFF06, 0x8195},  // ＆
    {0xFF08, 0x8169},  // （
    {0xFF09, 0x816A},  // ）
    {0xFF0A, 0x8196},  // ＊
    {0xFF0B, 0x817B},  // ＋
    {0xFF0C, 0x8143},  // ，
    {0xFF0D, 0x817C},  // －
    {0xFF0E, 0x8144},  // ．
    {0xFF0F, 0x815E},  // ／
    {0xFF1A, 0x8146},  // ：
    {0xFF1B, 0x8147},  // ；
    {0xFF1C, 0x8183},  // ＜
    {0xFF1D, 0x8181},  // ＝
    {0xFF1E, 0x8184},  // ＞
    {0xFF1F, 0x8148},  // ？
    {0xFF20, 0x8197},  // ＠
    {0xFF3B, 0x816D},  // ［
    {0xFF3D, 0x816E},  // ］
    {0xFF3E, 0x814F},  // ＾
    {0xFF3F, 0x8151},  // ＿
    {0xFF5B, 0x816F},  // ｛
    {0xFF5C, 0x8162},  // ｜
    {0xFF5D, 0x8170},  // ｝
    {0xFFE3, 0x8150},  // ￣
    {0xFFE5, 0x818F},  // ￥
};

namespace sjis_internal {

template <std::size_t N>
struct SjisBuffer {
  char bytes[N + 1]{};
  std::size_t size = 0;
  constexpr void Push(unsigned b) { bytes[size++] = static_cast<char>(b); }
  constexpr void Push2(unsigned w) {
    Push(w >> 8);
    Push(w & 0xFF);
  }
};

// Shift_JIS of one code point, 0 when it has none (a compile error below).
constexpr unsigned ToSjis(char32_t cp) {
  if (cp < 0x80) return cp;
  if (cp >= 0x3041 && cp <= 0x3093) return 0x829F + (cp - 0x3041);  // ぁ-ん
  if (cp >= 0x30A1 && cp <= 0x30F6) {                               // ァ-ヶ
    unsigned low = 0x40 + (cp - 0x30A1);
    if (low >= 0x7F) ++low;  // Shift_JIS skips 0x7F as a second byte
    return 0x8300 + low;
  }
  if (cp >= 0xFF61 && cp <= 0xFF9F) return 0xA1 + (cp - 0xFF61);    // ｡-ﾟ
  if (cp >= 0xFF10 && cp <= 0xFF19) return 0x824F + (cp - 0xFF10);  // ０-９
  if (cp >= 0xFF21 && cp <= 0xFF3A) return 0x8260 + (cp - 0xFF21);  // Ａ-Ｚ
  if (cp >= 0xFF41 && cp <= 0xFF5A) return 0x8281 + (cp - 0xFF41);  // ａ-ｚ
  for (const SjisPair& p : kSjisPairs) {
    if (p.code_point == cp) return p.sjis;
  }
  return 0;
}

// Converts the n bytes of utf8; a character without Shift_JIS form, or a
// cut sequence, is a compile error.
template <std::size_t N>
consteval SjisBuffer<N> Convert(const char (&utf8)[N + 1]) {
  SjisBuffer<N> out;
  for (std::size_t i = 0; i < N;) {
    unsigned b = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    std::size_t len;
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      len = 3;
    } else {
      throw "four-byte UTF-8 has no Shift_JIS form";
    }
    if (i + len > N) throw "cut UTF-8 sequence";
    for (std::size_t k = 1; k < len; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += len;
    if (len == 1) {
      out.Push(cp);
      continue;
    }
    unsigned sjis = ToSjis(cp);
    if (sjis == 0) throw "character missing from kSjisPairs";
    if (sjis < 0x100) {
      out.Push(sjis);
    } else {
      out.Push2(sjis);
    }
  }
  return out;
}

// The literal's bytes as a template argument pack (a class-type template
// argument holding the text crashes some compilers' diagnostics).
template <char... utf8>
struct Literal {
  static constexpr char kUtf8[sizeof...(utf8) + 1] = {utf8..., '\0'};
  static constexpr SjisBuffer<sizeof...(utf8)> kSjis =
      Convert<sizeof...(utf8)>(kUtf8);
};

}  // namespace sjis_internal

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#ifdef __clang__
#pragma clang diagnostic ignored "-Wgnu-string-literal-operator-template"
#endif
template <typename CharT, CharT... utf8>
constexpr std::string_view operator""_sj() {
  using L = sjis_internal::Literal<utf8...>;
  return {L::kSjis.bytes, L::kSjis.size};
}
#pragma GCC diagnostic pop

}  // namespace moriven

#endif  // MORIVEN_TEXT_SJIS_LITERAL_H_
