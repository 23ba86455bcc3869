#include "platform/euc_jp_table.h"

#include <algorithm>
#include <array>

namespace moriven::platform {
namespace {

using namespace std::string_view_literals;

constexpr std::array<EucJpEncoding, 282> kEncodings{{
    {0xF5A1, 0xFEFE, std::nullopt},  // the user-defined rows
    // JIS X 0212
    {0x8FA2B7, 0x8FA2B7, "\x81\x60"sv},  // ～
    {0x8FA2F1, 0x8FA2F1, "\x87\x82"sv},  // №
    {0x8FB0A9, 0x8FB0A9, "\xFA\x68"sv},  // 丨
    {0x8FB0C8, 0x8FB0C8, "\xFA\x69"sv},  // 仡
    {0x8FB0D2, 0x8FB0D2, "\xFA\x6B"sv},  // 伀
    {0x8FB0D4, 0x8FB0D4, "\xFA\x6C"sv},  // 伃
    {0x8FB0E3, 0x8FB0E3, "\xFA\x6D"sv},  // 伹
    {0x8FB0EE, 0x8FB0EE, "\xFA\x6E"sv},  // 佖
    {0x8FB1A3, 0x8FB1A3, "\xFA\x70"sv},  // 侊
    {0x8FB1A7, 0x8FB1A7, "\xFA\x6F"sv},  // 侒
    {0x8FB1A9, 0x8FB1A9, "\xFA\x72"sv},  // 侔
    {0x8FB1AC, 0x8FB1AC, "\xFA\x71"sv},  // 侚
    {0x8FB1BB, 0x8FB1BB, "\xFA\x61"sv},  // 俉
    {0x8FB1BE, 0x8FB1BE, "\xFA\x73"sv},  // 俍
    {0x8FB1C8, 0x8FB1C8, "\xFA\x76"sv},  // 俿
    {0x8FB1D7, 0x8FB1D7, "\xFA\x77"sv},  // 倞
    {0x8FB1D8, 0x8FB1D8, "\xFA\x75"sv},  // 倢
    {0x8FB1DF, 0x8FB1DF, "\xFA\x74"sv},  // 偀
    {0x8FB1E1, 0x8FB1E1, "\xFA\x7A"sv},  // 偂
    {0x8FB1E3, 0x8FB1E3, "\xFA\x78"sv},  // 偆
    {0x8FB1F4, 0x8FB1F4, "\xFA\x79"sv},  // 偰
    {0x8FB2A3, 0x8FB2A3, "\xFA\x7B"sv},  // 傔
    {0x8FB2BB, 0x8FB2BB, "\xFA\x7D"sv},  // 僘
    {0x8FB2E6, 0x8FB2E6, "\xFA\x7E"sv},  // 兊
    {0x8FB2ED, 0x8FB2ED, "\xFA\x80"sv},  // 兤
    {0x8FB2F5, 0x8FB2F5, "\xFA\x81"sv},  // 冝
    {0x8FB2FC, 0x8FB2FC, "\xFA\x82"sv},  // 冾
    {0x8FB3B5, 0x8FB3B5, "\xFA\x84"sv},  // 刕
    {0x8FB3D8, 0x8FB3D8, "\xFA\x85"sv},  // 劜
    {0x8FB3DB, 0x8FB3DB, "\xFA\x86"sv},  // 劦
    {0x8FB3DD, 0x8FB3DD, "\xFB\x77"sv},  // 劯
    {0x8FB3E5, 0x8FB3E5, "\xFA\x87"sv},  // 勀
    {0x8FB3EE, 0x8FB3EE, "\xFA\x88"sv},  // 勛
    {0x8FB3FB, 0x8FB3FB, "\xFA\x89"sv},  // 匀
    {0x8FB4C0, 0x8FB4C0, "\xFA\x8C"sv},  // 卲
    {0x8FB4C7, 0x8FB4C7, "\xFA\x8D"sv},  // 厓
    {0x8FB4D0, 0x8FB4D0, "\xFA\x8E"sv},  // 厲
    {0x8FB4DE, 0x8FB4DE, "\xFA\x8F"sv},  // 叝
    {0x8FB5AA, 0x8FB5AA, "\xFA\x91"sv},  // 咜
    {0x8FB5AF, 0x8FB5AF, "\xFA\x93"sv},  // 咩
    {0x8FB5C4, 0x8FB5C4, "\xFA\x94"sv},  // 哿
    {0x8FB5E8, 0x8FB5E8, "\xFA\x95"sv},  // 喆
    {0x8FB7C2, 0x8FB7C2, "\xFA\x97"sv},  // 坥
    {0x8FB7E4, 0x8FB7E4, "\xFA\x98"sv},  // 垬
    {0x8FB7E7, 0x8FB7E7, "\xFA\x9A"sv},  // 埇
    {0x8FB7E8, 0x8FB7E8, "\xFA\x99"sv},  // 埈
    {0x8FB8CE, 0x8FB8CE, "\xFA\x9E"sv},  // 墲
    {0x8FB8E1, 0x8FB8E1, "\xFA\x9F"sv},  // 夋
    {0x8FB8F5, 0x8FB8F5, "\xFA\xA0"sv},  // 奓
    {0x8FB8F7, 0x8FB8F7, "\xFA\xA1"sv},  // 奛
    {0x8FB8F8, 0x8FB8F8, "\xFA\xA2"sv},  // 奝
    {0x8FB8FC, 0x8FB8FC, "\xFA\xA3"sv},  // 奣
    {0x8FB9AF, 0x8FB9AF, "\xFA\xA4"sv},  // 妤
    {0x8FB9B7, 0x8FB9B7, "\xFA\xA5"sv},  // 妺
    {0x8FBABE, 0x8FBABE, "\xFA\xA6"sv},  // 孖
    {0x8FBADB, 0x8FBADB, "\xFA\xA7"sv},  // 寀
    {0x8FBAE1, 0x8FBAE1, "\xFA\xA9"sv},  // 寘
    {0x8FBAEB, 0x8FBAEB, "\xFA\xAB"sv},  // 尞
    {0x8FBBB3, 0x8FBBB3, "\xFA\xAC"sv},  // 岦
    {0x8FBBB8, 0x8FBBB8, "\xFA\xAD"sv},  // 岺
    {0x8FBBCA, 0x8FBBCA, "\xFA\xAF"sv},  // 崧
    {0x8FBBD0, 0x8FBBD0, "\xFA\xB2"sv},  // 嵂
    {0x8FBBDE, 0x8FBBDE, "\xFA\xB3"sv},  // 嵭
    {0x8FBBF4, 0x8FBBF4, "\xFA\xB4"sv},  // 嶸
    {0x8FBBF5, 0x8FBBF5, "\xFA\xB5"sv},  // 嶹
    {0x8FBBF9, 0x8FBBF9, "\xFA\xB6"sv},  // 巐
    {0x8FBCE4, 0x8FBCE4, "\xFA\xB7"sv},  // 弡
    {0x8FBCED, 0x8FBCED, "\xFA\xB8"sv},  // 弴
    {0x8FBCF4, 0x8FBCF4, "\xFA\x67"sv},  // 彅
    {0x8FBCFE, 0x8FBCFE, "\xFA\xB9"sv},  // 彧
    {0x8FBDC2, 0x8FBDC2, "\xFA\xBB"sv},  // 忞
    {0x8FBDE7, 0x8FBDE7, "\xFA\xBC"sv},  // 恝
    {0x8FBDF0, 0x8FBDF0, "\xFA\xBE"sv},  // 悊
    {0x8FBEAC, 0x8FBEAC, "\xFA\xC0"sv},  // 惕
    {0x8FBEB0, 0x8FBEB0, "\xFA\xBF"sv},  // 惞
    {0x8FBEB3, 0x8FBEB3, "\xFA\xC2"sv},  // 惲
    {0x8FBEBD, 0x8FBEBD, "\xFA\xC3"sv},  // 愑
    {0x8FBEC9, 0x8FBEC9, "\xFA\xC5"sv},  // 愰
    {0x8FBECD, 0x8FBECD, "\xFA\xC4"sv},  // 愷
    {0x8FBEE4, 0x8FBEE4, "\xFA\xC6"sv},  // 憘
    {0x8FBFA8, 0x8FBFA8, "\xFA\xC7"sv},  // 戓
    {0x8FBFC9, 0x8FBFC9, "\xFA\xC8"sv},  // 抦
    {0x8FC0C4, 0x8FC0C4, "\xFA\xC9"sv},  // 揵
    {0x8FC0E4, 0x8FC0E4, "\xFA\xCA"sv},  // 摠
    {0x8FC0F4, 0x8FC0F4, "\xFA\xCB"sv},  // 撝
    {0x8FC1A6, 0x8FC1A6, "\xFA\xCC"sv},  // 擎
    {0x8FC1F5, 0x8FC1F5, "\xFA\xCE"sv},  // 昀
    {0x8FC1F8, 0x8FC1F8, "\xFA\xD1"sv},  // 昉
    {0x8FC1FC, 0x8FC1FC, "\xFA\xCF"sv},  // 昕
    {0x8FC2A1, 0x8FC2A1, "\xFA\xD3"sv},  // 昞
    {0x8FC2A5, 0x8FC2A5, "\xFA\xD4"sv},  // 昤
    {0x8FC2AB, 0x8FC2AB, "\xFA\xD2"sv},  // 昮
    {0x8FC2AD, 0x8FC2AD, "\xFA\x63"sv},  // 昱
    {0x8FC2B8, 0x8FC2B8, "\xFA\xD6"sv},  // 晗
    {0x8FC2BA, 0x8FC2BA, "\xFA\xD7"sv},  // 晙
    {0x8FC2BF, 0x8FC2BF, "\xFA\x66"sv},  // 曻
    {0x8FC2C4, 0x8FC2C4, "\xFA\xD9"sv},  // 晳
    {0x8FC2D2, 0x8FC2D2, "\xFA\xDA"sv},  // 暙
    {0x8FC2D7, 0x8FC2D7, "\xFA\xDB"sv},  // 暠
    {0x8FC2DB, 0x8FC2DB, "\xFA\xDC"sv},  // 暲
    {0x8FC2DE, 0x8FC2DE, "\xFA\xDD"sv},  // 暿
    {0x8FC2ED, 0x8FC2ED, "\xFA\xDE"sv},  // 曺
    {0x8FC2F0, 0x8FC2F0, "\xFA\xDF"sv},  // 朎
    {0x8FC3A1, 0x8FC3A1, "\xFA\xE1"sv},  // 杦
    {0x8FC3B5, 0x8FC3B5, "\xFA\xE2"sv},  // 枻
    {0x8FC3B9, 0x8FC3B9, "\xFA\xE4"sv},  // 柀
    {0x8FC3C9, 0x8FC3C9, "\xFA\xE3"sv},  // 桒
    {0x8FC3D8, 0x8FC3D8, "\xFA\xE6"sv},  // 桄
    {0x8FC3FC, 0x8FC3FC, "\xFA\x64"sv},  // 棈
    {0x8FC3FE, 0x8FC3FE, "\xFA\xE7"sv},  // 棏
    {0x8FC4CC, 0x8FC4CC, "\xFA\xE9"sv},  // 楨
    {0x8FC4D9, 0x8FC4D9, "\xFA\xEB"sv},  // 榘
    {0x8FC4EA, 0x8FC4EA, "\xFA\xEC"sv},  // 槢
    {0x8FC4FD, 0x8FC4FD, "\xFA\xED"sv},  // 樰
    {0x8FC5A7, 0x8FC5A7, "\xFA\xEF"sv},  // 橆
    {0x8FC5B5, 0x8FC5B5, "\xFA\xF0"sv},  // 橳
    {0x8FC5B6, 0x8FC5B6, "\xFA\xF1"sv},  // 橾
    {0x8FC5D5, 0x8FC5D5, "\xFA\xF3"sv},  // 櫤
    {0x8FC6B8, 0x8FC6B8, "\xFA\xF4"sv},  // 毖
    {0x8FC6D7, 0x8FC6D7, "\xFA\xF5"sv},  // 氿
    {0x8FC6E0, 0x8FC6E0, "\xFA\xF6"sv},  // 汜
    {0x8FC6E3, 0x8FC6E3, "\xFA\xF8"sv},  // 汯
    {0x8FC6EA, 0x8FC6EA, "\xFA\xF7"sv},  // 沆
    {0x8FC7A1, 0x8FC7A1, "\xFA\xF9"sv},  // 泚
    {0x8FC7AB, 0x8FC7AB, "\xFA\xFA"sv},  // 洄
    {0x8FC7C3, 0x8FC7C3, "\xFA\xFC"sv},  // 浯
    {0x8FC7C7, 0x8FC7C7, "\xFA\xFB"sv},  // 涇
    {0x8FC7CB, 0x8FC7CB, "\xFB\x40"sv},  // 涖
    {0x8FC7CF, 0x8FC7CF, "\xFB\x41"sv},  // 涬
    {0x8FC7D9, 0x8FC7D9, "\xFB\x42"sv},  // 淏
    {0x8FC7E6, 0x8FC7E6, "\xFB\x45"sv},  // 淼
    {0x8FC7EB, 0x8FC7EB, "\xFB\x48"sv},  // 渧
    {0x8FC7EE, 0x8FC7EE, "\xFB\x46"sv},  // 渹
    {0x8FC7F0, 0x8FC7F0, "\xFB\x49"sv},  // 渼
    {0x8FC7FC, 0x8FC7FC, "\xFB\x47"sv},  // 湜
    {0x8FC8B1, 0x8FC8B1, "\xFB\x4A"sv},  // 溿
    {0x8FC8E5, 0x8FC8E5, "\xFB\x4B"sv},  // 澈
    {0x8FC8F8, 0x8FC8F8, "\xFB\x4C"sv},  // 澵
    {0x8FC9A6, 0x8FC9A6, "\xFB\x4D"sv},  // 濵
    {0x8FC9AB, 0x8FC9AB, "\xFB\x4E"sv},  // 瀅
    {0x8FC9AD, 0x8FC9AD, "\xFB\x4F"sv},  // 瀇
    {0x8FC9CA, 0x8FC9CA, "\xFB\x51"sv},  // 炅
    {0x8FC9D3, 0x8FC9D3, "\xFB\x52"sv},  // 炫
    {0x8FC9E3, 0x8FC9E3, "\xFB\x54"sv},  // 焄
    {0x8FC9E9, 0x8FC9E9, "\xFB\x53"sv},  // 焏
    {0x8FC9F4, 0x8FC9F4, "\xFB\x56"sv},  // 煆
    {0x8FC9F5, 0x8FC9F5, "\xFB\x57"sv},  // 煇
    {0x8FC9FC, 0x8FC9FC, "\xFB\x55"sv},  // 煜
    {0x8FCAB3, 0x8FCAB3, "\xFB\x59"sv},  // 燁
    {0x8FCABD, 0x8FCABD, "\xFB\x5A"sv},  // 燾
    {0x8FCAEF, 0x8FCAEF, "\xFB\x5B"sv},  // 犱
    {0x8FCAF1, 0x8FCAF1, "\xFB\x5C"sv},  // 犾
    {0x8FCBAE, 0x8FCBAE, "\xFB\x5D"sv},  // 猤
    {0x8FCBCA, 0x8FCBCA, "\xFB\x5F"sv},  // 獷
    {0x8FCBE6, 0x8FCBE6, "\xFB\x60"sv},  // 玽
    {0x8FCBEA, 0x8FCBEA, "\xFB\x61"sv},  // 珉
    {0x8FCBEE, 0x8FCBEE, "\xFB\x64"sv},  // 珒
    {0x8FCBF0, 0x8FCBF0, "\xFB\x62"sv},  // 珖
    {0x8FCBF4, 0x8FCBF4, "\xFB\x63"sv},  // 珣
    {0x8FCBF9, 0x8FCBF9, "\xFB\x66"sv},  // 珵
    {0x8FCCA5, 0x8FCCA5, "\xFB\x65"sv},  // 琇
    {0x8FCCAB, 0x8FCCAB, "\xFB\x67"sv},  // 琦
    {0x8FCCAD, 0x8FCCAD, "\xFB\x69"sv},  // 琩
    {0x8FCCAE, 0x8FCCAE, "\xFB\x68"sv},  // 琪
    {0x8FCCB2, 0x8FCCB2, "\xFB\x6A"sv},  // 琮
    {0x8FCCC2, 0x8FCCC2, "\xFB\x6B"sv},  // 瑢
    {0x8FCCD0, 0x8FCCD0, "\xFB\x6C"sv},  // 璉
    {0x8FCCD9, 0x8FCCD9, "\xFB\x6D"sv},  // 璟
    {0x8FCDAA, 0x8FCDAA, "\xFA\xA8"sv},  // 甯
    {0x8FCDBB, 0x8FCDBB, "\xFB\x6F"sv},  // 畯
    {0x8FCEBA, 0x8FCEBA, "\xFB\x73"sv},  // 皛
    {0x8FCEBB, 0x8FCEBB, "\xFB\x71"sv},  // 皜
    {0x8FCEC3, 0x8FCEC3, "\xFB\x74"sv},  // 皦
    {0x8FCEF2, 0x8FCEF2, "\xFB\x76"sv},  // 睆
    {0x8FCFD5, 0x8FCFD5, "\xFB\x78"sv},  // 砡
    {0x8FCFE2, 0x8FCFE2, "\xFB\x79"sv},  // 硎
    {0x8FCFE9, 0x8FCFE9, "\xFB\x7A"sv},  // 硤
    {0x8FCFED, 0x8FCFED, "\xFB\x7B"sv},  // 硺
    {0x8FD0E5, 0x8FD0E5, "\xFB\x81"sv},  // 禔
    {0x8FD0E9, 0x8FD0E9, "\xFB\x83"sv},  // 禛
    {0x8FD1E8, 0x8FD1E8, "\xFB\x84"sv},  // 竑
    {0x8FD1EC, 0x8FD1EC, "\xFB\x87"sv},  // 竫
    {0x8FD2BB, 0x8FD2BB, "\xFB\x88"sv},  // 箞
    {0x8FD3E1, 0x8FD3E1, "\xFB\x8A"sv},  // 絈
    {0x8FD3E8, 0x8FD3E8, "\xFB\x8B"sv},  // 絜
    {0x8FD4A7, 0x8FD4A7, "\xFB\x8C"sv},  // 綷
    {0x8FD4D4, 0x8FD4D4, "\xFB\x8F"sv},  // 繒
    {0x8FD4E3, 0x8FD4E3, "\xFA\x5C"sv},  // 纊
    {0x8FD4F2, 0x8FD4F2, "\xFB\x90"sv},  // 罇
    {0x8FD5AE, 0x8FD5AE, "\xFB\x91"sv},  // 羡
    {0x8FD7DE, 0x8FD7DE, "\xFB\x93"sv},  // 茁
    {0x8FD8A2, 0x8FD8A2, "\xFB\x95"sv},  // 荿
    {0x8FD8B7, 0x8FD8B7, "\xFB\x96"sv},  // 菇
    {0x8FD8C1, 0x8FD8C1, "\xFB\x97"sv},  // 菶
    {0x8FD8D1, 0x8FD8D1, "\xFB\x98"sv},  // 葈
    {0x8FD8F4, 0x8FD8F4, "\xFB\x99"sv},  // 蒴
    {0x8FD9A1, 0x8FD9A1, "\xFA\x60"sv},  // 蓜
    {0x8FD9C6, 0x8FD9C6, "\xFB\x9A"sv},  // 蕓
    {0x8FD9C8, 0x8FD9C8, "\xFB\x9B"sv},  // 蕙
    {0x8FD9D1, 0x8FD9D1, "\xFB\x9C"sv},  // 蕫
    {0x8FDCD3, 0x8FDCD3, "\xFB\xA2"sv},  // 裵
    {0x8FDCDF, 0x8FDCDF, "\xFA\x5D"sv},  // 褜
    {0x8FDDC8, 0x8FDDC8, "\xFB\xA3"sv},  // 訒
    {0x8FDDD4, 0x8FDDD4, "\xFB\xA4"sv},  // 訷
    {0x8FDDEA, 0x8FDDEA, "\xFB\xA5"sv},  // 詹
    {0x8FDDFA, 0x8FDDFA, "\xFB\xA6"sv},  // 誧
    {0x8FDEA4, 0x8FDEA4, "\xFB\xA7"sv},  // 誾
    {0x8FDEB0, 0x8FDEB0, "\xFB\xA8"sv},  // 諟
    {0x8FDEB5, 0x8FDEB5, "\xFB\xAA"sv},  // 諶
    {0x8FDECB, 0x8FDECB, "\xFB\xAB"sv},  // 譓
    {0x8FDFB9, 0x8FDFB9, "\xFB\xAD"sv},  // 賰
    {0x8FDFC3, 0x8FDFC3, "\xFB\xAF"sv},  // 贒
    {0x8FE0D9, 0x8FE0D9, "\xFB\xB2"sv},  // 軏
    {0x8FE1E2, 0x8FE1E2, "\xFB\xB5"sv},  // 遧
    {0x8FE2C7, 0x8FE2C7, "\xFB\xB9"sv},  // 鄧
    {0x8FE3A6, 0x8FE3A6, "\xFB\xBB"sv},  // 釗
    {0x8FE3A8, 0x8FE3A8, "\xFB\xBA"sv},  // 釚
    {0x8FE3A9, 0x8FE3A9, "\xFB\xBC"sv},  // 釞
    {0x8FE3AA, 0x8FE3AA, "\xFB\xBF"sv},  // 釤
    {0x8FE3AB, 0x8FE3AB, "\xFB\xC0"sv},  // 釥
    {0x8FE3AF, 0x8FE3AF, "\xFB\xBD"sv},  // 釭
    {0x8FE3B0, 0x8FE3B0, "\xFB\xBE"sv},  // 釮
    {0x8FE3BC, 0x8FE3BC, "\xFB\xC1"sv},  // 鈆
    {0x8FE3BF, 0x8FE3BF, "\xFB\xC3"sv},  // 鈊
    {0x8FE3C1, 0x8FE3C1, "\xFB\xC2"sv},  // 鈐
    {0x8FE3D4, 0x8FE3D4, "\xFB\xCA"sv},  // 鈹
    {0x8FE3D5, 0x8FE3D5, "\xFB\xC4"sv},  // 鈺
    {0x8FE3D6, 0x8FE3D6, "\xFB\xC6"sv},  // 鈼
    {0x8FE3D8, 0x8FE3D8, "\xFB\xC5"sv},  // 鉀
    {0x8FE3DF, 0x8FE3DF, "\xFB\xC7"sv},  // 鉎
    {0x8FE3E1, 0x8FE3E1, "\xFB\xC9"sv},  // 鉑
    {0x8FE3E3, 0x8FE3E3, "\xFB\xC8"sv},  // 鉙
    {0x8FE3E9, 0x8FE3E9, "\xFB\xCB"sv},  // 鉧
    {0x8FE3F1, 0x8FE3F1, "\xFB\xCD"sv},  // 鉷
    {0x8FE3F2, 0x8FE3F2, "\xFB\xCE"sv},  // 鉸
    {0x8FE3F8, 0x8FE3F8, "\xFA\x5F"sv},  // 銈
    {0x8FE4A6, 0x8FE4A6, "\xFB\xCC"sv},  // 銧
    {0x8FE4BE, 0x8FE4BE, "\xFB\xD2"sv},  // 鋐
    {0x8FE4BF, 0x8FE4BF, "\xFB\xD6"sv},  // 鋓
    {0x8FE4C0, 0x8FE4C0, "\xFB\xD4"sv},  // 鋕
    {0x8FE4C1, 0x8FE4C1, "\xFB\xD0"sv},  // 鋗
    {0x8FE4C3, 0x8FE4C3, "\xFB\xD1"sv},  // 鋙
    {0x8FE4C7, 0x8FE4C7, "\xFB\xD5"sv},  // 鋠
    {0x8FE4CB, 0x8FE4CB, "\xFB\xCF"sv},  // 鋧
    {0x8FE4D0, 0x8FE4D0, "\xFA\x65"sv},  // 鋹
    {0x8FE4D1, 0x8FE4D1, "\xFB\xD9"sv},  // 鋻
    {0x8FE4D2, 0x8FE4D2, "\xFB\xDC"sv},  // 鋿
    {0x8FE4D4, 0x8FE4D4, "\xFB\xDE"sv},  // 錂
    {0x8FE4DB, 0x8FE4DB, "\xFB\xDD"sv},  // 錝
    {0x8FE4DC, 0x8FE4DC, "\xFB\xDB"sv},  // 錞
    {0x8FE4DE, 0x8FE4DE, "\xFB\xD8"sv},  // 錡
    {0x8FE4E0, 0x8FE4E0, "\xFB\xD7"sv},  // 錥
    {0x8FE4E9, 0x8FE4E9, "\xFA\x5E"sv},  // 鍈
    {0x8FE4EF, 0x8FE4EF, "\xFB\xE0"sv},  // 鍗
    {0x8FE4FA, 0x8FE4FA, "\xFB\xDF"sv},  // 鍰
    {0x8FE5B3, 0x8FE5B3, "\xFB\xE1"sv},  // 鎤
    {0x8FE5BF, 0x8FE5BF, "\xFB\xE2"sv},  // 鏆
    {0x8FE5C9, 0x8FE5C9, "\xFB\xE3"sv},  // 鏞
    {0x8FE5D0, 0x8FE5D0, "\xFB\xE4"sv},  // 鏸
    {0x8FE5E2, 0x8FE5E2, "\xFB\xE5"sv},  // 鐱
    {0x8FE5EA, 0x8FE5EA, "\xFB\xE6"sv},  // 鑅
    {0x8FE5EB, 0x8FE5EB, "\xFB\xE7"sv},  // 鑈
    {0x8FE6E8, 0x8FE6E8, "\xFB\xEB"sv},  // 隝
    {0x8FE6EF, 0x8FE6EF, "\xFB\xEC"sv},  // 隯
    {0x8FE7AC, 0x8FE7AC, "\xFB\xED"sv},  // 霳
    {0x8FE7AE, 0x8FE7AE, "\xFB\xEF"sv},  // 靃
    {0x8FE7B1, 0x8FE7B1, "\xFB\xF1"sv},  // 靏
    {0x8FE7B2, 0x8FE7B2, "\xFB\xF3"sv},  // 靕
    {0x8FE8B1, 0x8FE8B1, "\xFB\xF4"sv},  // 顗
    {0x8FE8B6, 0x8FE8B6, "\xFB\xF5"sv},  // 顥
    {0x8FE8DD, 0x8FE8DD, "\xFB\xF8"sv},  // 餧
    {0x8FE9D1, 0x8FE9D1, "\xFB\xFB"sv},  // 驎
    {0x8FE9ED, 0x8FE9ED, "\xFC\x40"sv},  // 髜
    {0x8FEACD, 0x8FEACD, "\xFC\x41"sv},  // 魵
    {0x8FEADB, 0x8FEADB, "\xFC\x43"sv},  // 鮏
    {0x8FEAE6, 0x8FEAE6, "\xFC\x44"sv},  // 鮱
    {0x8FEAEA, 0x8FEAEA, "\xFC\x45"sv},  // 鮻
    {0x8FEBA5, 0x8FEBA5, "\xFC\x46"sv},  // 鰀
    {0x8FEBFA, 0x8FEBFA, "\xFC\x48"sv},  // 鵫
    {0x8FEBFB, 0x8FEBFB, "\xFC\x47"sv},  // 鵰
    {0x8FECD6, 0x8FECD6, "\xFC\x4A"sv},  // 鸙
}};

static_assert(std::is_sorted(kEncodings.begin(), kEncodings.end(),
                             [](const EucJpEncoding& a,
                                const EucJpEncoding& b) {
                               return a.last < b.first;
                             }));

}  // namespace

std::span<const EucJpEncoding> EucJpEncodings() { return kEncodings; }

const EucJpEncoding* FindEucJpEncoding(std::uint32_t code) {
  const auto found =
      std::lower_bound(kEncodings.begin(), kEncodings.end(), code,
                       [](const EucJpEncoding& entry, std::uint32_t key) {
                         return entry.last < key;
                       });
  if (found == kEncodings.end() || code < found->first) return nullptr;
  return &*found;
}

}  // namespace moriven::platform
