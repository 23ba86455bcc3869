#!/usr/bin/env python3
"""Seeded generator of word files for the registration benchmark.

    gen_words.py --seed S --forms N > words.txt

Writes Shift_JIS (code page 932) lines ending in CR LF, each a word-file
entry ending in いく, ゆく, くる or する. Normal-mode registration turns an
entry into 16 (いく), 15 (ゆく), 7 (くる) or 10 (する) forms; the generator
counts them and stops within one entry of N forms, repeated lines included.
The same seed and count always give the same bytes.

The mix aims at what users feed the program: kanji and kana stems, te-form
motion phrases, する nouns, loanwords and onomatopoeia, families of entries
sharing a long leading reading, homonyms (one reading, several written
forms), split entries (X/いく with 連語.いく), part-of-speech names
(連用形＋.くる), a few percent of repeated lines and the odd comment or empty
line. Every line is well formed; readings and words stay within 30
characters.

With --order sorted the entries come in reading order, the way a list
exported from a dictionary would: registration then mostly appends at the
end of the chain. The default order is shuffled. With --stats the counts
per kind go to standard error.
"""

import argparse
import random
import sys

# Forms that the normal mode registers per entry, by verb.
FORMS = {"いく": 16, "ゆく": 15, "くる": 7, "する": 10}
# Written forms of each verb: kanji first, then kana.
VERB_WRITTEN = {
    "いく": ("行く", "いく"),
    "ゆく": ("行く", "ゆく"),
    "くる": ("来る", "くる"),
    "する": ("する",),
}
# Share of entries per verb: about 11.8 forms an entry on average.
VERB_WEIGHTS = (("いく", 32), ("ゆく", 12), ("くる", 24), ("する", 32))

MAX_CHARS = 30  # of a reading (without "/") and of the first written form

POS_NAMES = (
    "体言終助詞", "連用終助詞", "終止終助詞", "連体終助詞", "高結合接尾",
    "さ変名詞＋", "未然形＋", "連用形＋", "終止形＋", "連体形＋", "仮定形＋",
    "命令形＋", "拡張の＋", "拡張に＋", "拡張と＋", "拡張て＋",
)


def pairs(text):
    """'学校:がっこう 駅:えき' -> [('学校', 'がっこう'), ('駅', 'えき')]."""
    return [tuple(item.split(":")) for item in text.split()]


PLACES = pairs("""
学校:がっこう 会社:かいしゃ 駅:えき 病院:びょういん 図書館:としょかん
銀行:ぎんこう 公園:こうえん 空港:くうこう 店:みせ 部屋:へや 家:いえ 外:そと
田舎:いなか 実家:じっか 温泉:おんせん 美術館:びじゅつかん 博物館:はくぶつかん
東京:とうきょう 大阪:おおさか 京都:きょうと 北海道:ほっかいどう 九州:きゅうしゅう
沖縄:おきなわ 名古屋:なごや 横浜:よこはま 神戸:こうべ 海:うみ 山:やま 川:かわ
町:まち 港:みなと 島:しま 森:もり 村:むら 市場:いちば 工場:こうじょう
事務所:じむしょ 大学:だいがく 教室:きょうしつ 体育館:たいいくかん 食堂:しょくどう
台所:だいどころ 庭:にわ 屋上:おくじょう 二階:にかい 向こう:むこう 現場:げんば
会場:かいじょう 受付:うけつけ 交番:こうばん 郵便局:ゆうびんきょく 役所:やくしょ
本屋:ほんや 花屋:はなや 床屋:とこや 海外:かいがい 外国:がいこく 故郷:こきょう
祖母の家:そぼのいえ 友達の家:ともだちのいえ 駅前:えきまえ 本社:ほんしゃ
支店:してん 倉庫:そうこ 売店:ばいてん 近所:きんじょ
""")
PLACE_PARTICLES = ("へ", "に", "まで", "から")

TE_VERBS = pairs("""
持って:もって 出て:でて 帰って:かえって 入って:はいって 連れて:つれて
走って:はしって 歩いて:あるいて 飛んで:とんで 乗って:のって 買って:かって
取って:とって 借りて:かりて 送って:おくって 運んで:はこんで 戻って:もどって
出掛けて:でかけて 付いて:ついて 追って:おって 降りて:おりて 渡って:わたって
登って:のぼって 通って:かよって 探して:さがして 届けて:とどけて 着替えて:きがえて
寄って:よって 見て:みて 聞いて:きいて 調べて:しらべて 話して:はなして
考えて:かんがえて 慣れて:なれて 増えて:ふえて 変わって:かわって
近付いて:ちかづいて 離れて:はなれて 晴れて:はれて 分かって:わかって
育って:そだって 流れて:ながれて 迎えに:むかえに 会いに:あいに 見に:みに
遊びに:あそびに 食べに:たべに 飲みに:のみに 習いに:ならいに 泳ぎに:およぎに
探しに:さがしに 買いに:かいに 取りに:とりに 聞きに:ききに 調べに:しらべに
手伝いに:てつだいに 謝りに:あやまりに 生きて:いきて
""")
# Te-forms with another writing of the same reading.
TE_HOMONYMS = pairs("""
返って:かえって 撮って:とって 上って:のぼって 贈って:おくって 計って:はかって
測って:はかって
""")
KANA_TE = ("やって", "ついて", "もらって", "かけて", "とんで", "もどって")

PURPOSES = pairs("""
買い物:かいもの 散歩:さんぽ 旅行:りょこう 仕事:しごと 見学:けんがく
出張:しゅっちょう 留学:りゅうがく 勉強:べんきょう 食事:しょくじ 釣り:つり
花見:はなみ 見舞い:みまい 挨拶:あいさつ 遊び:あそび 観光:かんこう 登山:とざん
取材:しゅざい 応援:おうえん
""")

OBJECTS = pairs("""
荷物:にもつ 手紙:てがみ 本:ほん 写真:しゃしん 弁当:べんとう 傘:かさ 資料:しりょう
書類:しょるい 花:はな お土産:おみやげ 子供:こども 犬:いぬ 友達:ともだち 客:きゃく
鍵:かぎ 地図:ちず 切符:きっぷ 財布:さいふ 日本語:にほんご 英語:えいご
数学:すうがく 歴史:れきし 料金:りょうきん 予定:よてい 計画:けいかく 結果:けっか
問題:もんだい 内容:ないよう 原因:げんいん 意見:いけん 車:くるま データ:でーた
メール:めーる ファイル:ふぁいる CD:ＣＤ TV:ＴＶ 会議室:かいぎしつ 住所:じゅうしょ
""")

ADVERBS = pairs("""
急いで:いそいで 早く:はやく 一緒に:いっしょに ゆっくり:ゆっくり また:また
毎日:まいにち 明日:あした 少し:すこし 必ず:かならず 一人で:ひとりで
皆で:みんなで すぐに:すぐに 今から:いまから 後で:あとで 初めて:はじめて
久しぶりに:ひさしぶりに 週末に:しゅうまつに 朝早く:あさはやく 夜遅く:よるおそく
車で:くるまで 電車で:でんしゃで 自転車で:じてんしゃで
""")

SURU_NOUNS = pairs("""
勉強:べんきょう 運動:うんどう 連絡:れんらく 準備:じゅんび 掃除:そうじ
洗濯:せんたく 料理:りょうり 説明:せつめい 相談:そうだん 確認:かくにん
参加:さんか 出発:しゅっぱつ 到着:とうちゃく 練習:れんしゅう 研究:けんきゅう
発表:はっぴょう 心配:しんぱい 安心:あんしん 整理:せいり 計算:けいさん 予約:よやく
注文:ちゅうもん 報告:ほうこく 質問:しつもん 返事:へんじ 案内:あんない
紹介:しょうかい 比較:ひかく 検討:けんとう 修正:しゅうせい 変更:へんこう
登録:とうろく 削除:さくじょ 保存:ほぞん 印刷:いんさつ 送信:そうしん 受信:じゅしん
翻訳:ほんやく 記録:きろく 観察:かんさつ 分析:ぶんせき 調査:ちょうさ 管理:かんり
設定:せってい 確保:かくほ 用意:ようい 電話:でんわ 散歩:さんぽ 旅行:りょこう
食事:しょくじ 見学:けんがく ドライブ:どらいぶ コピー:こぴー チェック:ちぇっく
ジョギング:じょぎんぐ キャンセル:きゃんせる サイン:さいん スキー:すきー
ダウンロード:だうんろーど インストール:いんすとーる プリント:ぷりんと メモ:めも
ノック:のっく リセット:りせっと テスト:てすと デザイン:でざいん
""")
ONOMATOPOEIA = """
わくわく どきどき のんびり ゆっくり すっきり びっくり がっかり にこにこ うろうろ
ごろごろ きらきら ぴかぴか そわそわ いらいら はっきり ぼんやり しっかり さっぱり
うっかり ほっと
""".split()
# One reading, several written forms.
SURU_HOMONYMS = (
    ("こうかい", ("公開", "後悔", "航海")),
    ("いどう", ("移動", "異動")),
    ("かいとう", ("回答", "解答")),
    ("ほしょう", ("保証", "保障", "補償")),
    ("せいさん", ("生産", "清算", "精算")),
    ("しんにゅう", ("侵入", "浸入", "進入")),
    ("ついきゅう", ("追求", "追及", "追究")),
    ("かいほう", ("開放", "解放", "介抱")),
    ("こうせい", ("構成", "校正", "更生")),
    ("しこう", ("思考", "施行", "試行")),
    ("そうぞう", ("想像", "創造")),
    ("ほうそう", ("放送", "包装")),
    ("かんしん", ("感心", "関心")),
    ("へんしん", ("返信", "変身")),
    ("しよう", ("使用", "試用")),
)
# Idioms that users enter split: 気/する, 損/する ...
SPLIT_SURU = pairs("気:き 損:そん 得:とく 恋:こい 愛:あい 楽:らく 罰:ばっ")

HIRAGANA = {chr(c) for c in range(0x3041, 0x3094)}
FULLWIDTH = {chr(c) for c in range(0xFF10, 0xFF1A)} | {
    chr(c) for c in range(0xFF21, 0xFF3B)} | {chr(c) for c in range(0xFF41, 0xFF5B)}
READING_CHARS = HIRAGANA | FULLWIDTH | {"ー"}


class Piece:
    """A run of a phrase: its reading and one or more written forms."""

    def __init__(self, reading, written):
        self.reading = reading
        self.written = written  # kanji (or loanword) writing

    def kana(self):
        return Piece(self.reading, self.reading)


def join(pieces):
    return (
        "".join(p.reading for p in pieces),
        "".join(p.written for p in pieces),
    )


class Entry:
    __slots__ = ("reading", "word", "verb", "verb_written", "split", "pos_name")

    def __init__(self, reading, word, verb, verb_written, split=False, pos_name=None):
        self.reading = reading          # stem reading, without the verb
        self.word = word                # written stem
        self.verb = verb
        self.verb_written = verb_written
        self.split = split
        self.pos_name = pos_name

    def fits(self):
        stem_chars = len(self.reading) + 2
        word_chars = len(self.word) + (0 if self.split else 2)
        if self.split and not self.reading:
            return False
        return stem_chars <= MAX_CHARS and 0 < word_chars <= MAX_CHARS

    def key(self):
        return (self.reading, self.word, self.verb, self.verb_written,
                self.split, self.pos_name)

    def line(self):
        if self.split:
            text = '%s/%s\t"%s"/"%s":連語.%s' % (
                self.reading, self.verb, self.word, self.verb_written, self.verb)
        else:
            pos = self.verb if self.pos_name is None else self.pos_name + "." + self.verb
            text = '%s%s\t"%s%s":%s' % (
                self.reading, self.verb, self.word, self.verb_written, pos)
        return text


class Generator:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.seen = set()
        self.stats = {}

    def count(self, kind, n=1):
        self.stats[kind] = self.stats.get(kind, 0) + n

    def pick(self, seq):
        return seq[self.rng.randrange(len(seq))]

    def chance(self, p):
        return self.rng.random() < p

    def verb(self):
        total = sum(w for _, w in VERB_WEIGHTS)
        r = self.rng.randrange(total)
        for verb, weight in VERB_WEIGHTS:
            if r < weight:
                return verb
            r -= weight
        raise AssertionError

    # --- stems -----------------------------------------------------------

    def written_style(self, pieces):
        """Kanji writing mostly, sometimes all kana, sometimes a mix."""
        r = self.rng.random()
        if r < 0.75:
            return pieces
        if r < 0.90:
            return [p.kana() for p in pieces]
        return [p.kana() if self.chance(0.5) else p for p in pieces]

    def place(self):
        name = Piece(*reversed(self.pick(PLACES)))
        particle = self.pick(PLACE_PARTICLES)
        return [name, Piece(particle, particle)]

    def adverb(self):
        return Piece(*reversed(self.pick(ADVERBS)))

    def te_verb(self):
        if self.chance(0.05):
            te = self.pick(KANA_TE)
            return Piece(te, te)
        return Piece(*reversed(self.pick(TE_VERBS)))

    def motion_head(self):
        """What stands before the te-form: place, object, adverb."""
        shape = self.rng.randrange(6)
        head = []
        if shape in (0, 1, 2):
            head += self.place()
        if shape in (3, 4):
            head += [Piece(*reversed(self.pick(OBJECTS))), Piece("を", "を")]
        if shape in (1, 3) or (shape == 5 and self.chance(0.5)):
            head.append(self.adverb())
        return head

    def motion_stem(self):
        if self.chance(0.12):
            purpose = Piece(*reversed(self.pick(PURPOSES)))
            head = self.place() if self.chance(0.5) else []
            return head + [purpose, Piece("に", "に")]
        return self.motion_head() + [self.te_verb()]

    def suru_head(self):
        shape = self.rng.randrange(4)
        head = []
        if shape in (0, 1):
            head += [Piece(*reversed(self.pick(OBJECTS))), Piece("を", "を")]
        if shape in (1, 2):
            head.append(self.adverb())
        return head

    def suru_stem(self):
        r = self.rng.random()
        if r < 0.12:
            word = self.pick(ONOMATOPOEIA)
            head = [self.adverb()] if self.chance(0.3) else []
            return head + [Piece(word, word)]
        return self.suru_head() + [Piece(*reversed(self.pick(SURU_NOUNS)))]

    # --- entries ---------------------------------------------------------

    def make(self, verb, stem_pieces, split=False, kanji_verb=None):
        reading, word = join(self.written_style(stem_pieces))
        if kanji_verb is None:
            kanji_verb = self.chance(0.6)
        forms = VERB_WRITTEN[verb]
        verb_written = forms[0] if kanji_verb else forms[-1]
        pos_name = None
        if not split and self.chance(0.08):
            pos_name = self.pick(POS_NAMES)
        return Entry(reading, word, verb, verb_written, split, pos_name)

    def add(self, unit, entry, kind):
        if not entry.fits() or entry.key() in self.seen:
            return False
        self.seen.add(entry.key())
        unit.append(entry)
        self.count(kind)
        return True

    def single(self):
        verb = self.verb()
        split = self.chance(0.06)
        stem = self.motion_stem() if verb != "する" else self.suru_stem()
        if split and verb == "する" and self.chance(0.5):
            stem = [Piece(*reversed(self.pick(SPLIT_SURU)))]
        unit = []
        self.add(unit, self.make(verb, stem, split), "split" if split else "single")
        return unit

    def written_variants(self):
        """One reading written two or three ways (kanji, kana, 行く/いく)."""
        verb = self.pick(("いく", "ゆく", "くる"))
        pieces = self.motion_stem()
        reading, kanji = join(pieces)
        unit = []
        words = dict.fromkeys((kanji, reading, join(self.written_style(pieces))[1]))
        for word in words:
            for kanji_verb in (True, False):
                if self.chance(0.6):
                    forms = VERB_WRITTEN[verb]
                    entry = Entry(reading, word, verb,
                                  forms[0] if kanji_verb else forms[-1])
                    self.add(unit, entry, "homonym")
        return unit

    def homonyms(self):
        """A する noun with several writings, or a te-form with two."""
        unit = []
        if self.chance(0.5):
            reading, words = self.pick(SURU_HOMONYMS)
            head = self.suru_head()
            head_reading, head_word = join(head)
            for word in words:
                self.add(unit, Entry(head_reading + reading, head_word + word,
                                     "する", "する"), "homonym")
        else:
            written, reading = self.pick(TE_HOMONYMS)
            others = [w for w, r in TE_VERBS + TE_HOMONYMS if r == reading]
            head = self.motion_head()
            head_reading, head_word = join(head)
            verb = self.pick(("いく", "ゆく", "くる"))
            kanji_verb = self.chance(0.5)
            for word in others:
                forms = VERB_WRITTEN[verb]
                self.add(unit, Entry(head_reading + reading, head_word + word, verb,
                                     forms[0] if kanji_verb else forms[-1]),
                         "homonym")
        return unit

    def family(self):
        """Entries sharing a leading reading of 5 to 15 kana."""
        motion = self.chance(0.6)
        verbs = ("いく", "ゆく", "くる") if motion else ("する",)
        for _ in range(100):
            head = self.motion_head() if motion else self.suru_head()
            if not head:
                continue
            head = self.written_style(head)
            if self.chance(0.5):
                head = head + [self.adverb()]
            reading, _ = join(head)
            if 5 <= len(reading) <= 15:
                break
        else:
            return []
        unit = []
        for _ in range(self.rng.randrange(5, 41)):
            verb = self.pick(verbs)
            tail = [self.te_verb()] if motion else [
                Piece(*reversed(self.pick(SURU_NOUNS)))]
            reading, word = join(head + self.written_style(tail))
            forms = VERB_WRITTEN[verb]
            entry = Entry(reading, word, verb, self.pick(forms),
                          split=self.chance(0.04))
            self.add(unit, entry, "family")
        return unit

    def unit(self):
        r = self.rng.random()
        if r < 0.02:
            return self.family()
        if r < 0.07:
            return self.homonyms()
        if r < 0.11:
            return self.written_variants()
        return self.single()


def reading_code(char):
    """The dictionary's one-byte code of a reading character, for sorting."""
    c = ord(char)
    if 0x3041 <= c <= 0x3093:
        return c - 0x3041 + 0xA7
    if char == "ー":
        return 0xA6
    if 0xFF10 <= c <= 0xFF5A:
        return c - 0xFF10 + 0x30
    raise ValueError(char)


def sort_key(entry):
    return [reading_code(ch) for ch in entry.reading + entry.verb]


def forms_of(entry):
    return FORMS[entry.verb]


def encode(text):
    data = text.encode("cp932")
    assert b"\r" not in data and b"\n" not in data and b"\x1a" not in data
    return data + b"\r\n"


def check(entry):
    """The generator's own guard: every line must be a valid entry."""
    reading = entry.reading + entry.verb
    assert set(reading) <= READING_CHARS, reading
    assert len(reading) <= MAX_CHARS, reading
    assert '"' not in entry.word and entry.word, entry.word
    assert not entry.split or entry.reading


def generate(seed, target, out, order="shuffled", repeat_rate=0.03,
             comment_rate=0.004):
    gen = Generator(seed)
    units = []
    planned = 0
    while planned < target:
        unit = gen.unit()
        if not unit:
            continue
        # Families and variants often stand together in a user's file, but
        # not always: split some into pieces that get shuffled apart.
        if len(unit) > 3 and gen.chance(0.5):
            cut = gen.rng.randrange(1, len(unit))
            units += [unit[:cut], unit[cut:]]
        else:
            units.append(unit)
        planned += sum(forms_of(e) for e in unit)
    gen.rng.shuffle(units)
    if order == "sorted":
        entries = sorted((e for unit in units for e in unit), key=sort_key)
        units = [[e] for e in entries]

    total = 0
    lines = 0
    written = []
    out.write(encode("; 単語ファイル seed %d forms %d" % (seed, target)))
    for unit in units:
        for entry in unit:
            candidates = [entry]
            if written and gen.chance(repeat_rate):
                candidates.append(gen.pick(written))
            for item in candidates:
                n = forms_of(item)
                if total + n > target:
                    return total, lines, gen.stats
                if item is not entry:
                    gen.count("repeat")
                check(item)
                out.write(encode(item.line()))
                total += n
                lines += 1
            written.append(entry)
            if gen.chance(comment_rate):
                out.write(b"\r\n" if gen.chance(0.5) else encode(";" + entry.reading))
    return total, lines, gen.stats


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--forms", type=int, required=True)
    parser.add_argument("--order", choices=("shuffled", "sorted"),
                        default="shuffled")
    parser.add_argument("--stats", action="store_true",
                        help="print counts per kind on standard error")
    args = parser.parse_args()
    out = sys.stdout.buffer
    total, lines, stats = generate(args.seed, args.forms, out, args.order)
    out.flush()
    if args.stats:
        kinds = " ".join("%s=%d" % kv for kv in sorted(stats.items()))
        print("forms=%d entries=%d %s" % (total, lines, kinds), file=sys.stderr)


if __name__ == "__main__":
    main()
