// One pass over a text that notes where the rules and the heuristic name baseline can find
// anything, so that neither has to read the whole text again: the ASCII runs (numbers, codes,
// addresses), capital digits, and the characters names and their labels are built around.
#ifndef QR_REDACTOR_RULES_TEXT_ANCHORS_H_
#define QR_REDACTOR_RULES_TEXT_ANCHORS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "redactor/rules/scan.h"

namespace qr {

// The characters the baseline's names begin with (its patterns' surname class) and the first
// characters of its title words (经理 主任 部长 处长 局长 科长 院长 书记 总工 总监), in UTF-8.
inline constexpr std::string_view kSurnameChars =
    "王李张刘陈杨黄赵周吴徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕"
    "丁"
    "任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武"
    "戴"
    "莫孔向汤";
inline constexpr std::string_view kTitleFirstChars = "经主部处局科院书总";

// The compound surnames a name may begin with instead (two characters each, joined by '|', as
// the baseline's patterns write them): the common ones, without those that are everyday words
// in front of a title (微生物主任, 订单于经理).
inline constexpr std::string_view kCompoundSurnames =
    "欧阳|司马|上官|夏侯|诸葛|东方|皇甫|尉迟|公孙|慕容|令狐|司徒|长孙|宇文|轩辕|端木|百里|呼延|"
    "南宫|"
    "西门|万俟|闻人|赫连|澹台|公冶|宗政|濮阳|淳于|太叔|申屠|仲孙|钟离|鲜于|闾丘|司空|亓官|司寇|"
    "颛孙|"
    "巫马|公西|漆雕|乐正|壤驷|公良|拓跋|夹谷|宰父|谷梁|东郭|羊舌|梁丘|左丘|公羊|独孤";

// The shortest ASCII run that can hold a number, code or address of the rules guarded on both
// sides (an e-mail address such as a@b.cn is six bytes, the shortest of them).
inline constexpr std::size_t kLongRun = 6;

// What the one pass over a text found. Positions are byte offsets, in increasing order.
struct TextAnchors {
  std::vector<TextWindow> ascii_runs;       // maximal runs of ASCII bytes
  std::vector<std::uint8_t> digits_only;    // per ASCII run: 1 when it holds only 0-9
  std::vector<std::uint32_t> long_runs;     // which ASCII runs hold kLongRun bytes or more
  std::vector<std::size_t> capital_digits;  // where 壹贰叁肆伍陆柒捌玖 stand
  // Where a name can begin: a character of kSurnameChars or the first of a compound surname.
  std::vector<std::size_t> surnames;
  std::vector<std::size_t> title_starts;  // where a character of kTitleFirstChars stands
  // Where a colon (： or :) stands right after a non-ASCII character, as a label's colon must.
  std::vector<std::size_t> colons;
  bool non_ascii_digit = false;  // a decimal digit other than 0-9, as has_non_ascii_digit says
  bool valid_utf8 = true;        // strict UTF-8: no stray, overlong or surrogate sequences
  bool full_width = false;       // a full-width digit or Latin letter, as has_full_width_alnum says
};

// Whether `c` is one of kSurnameChars.
bool is_surname_char(char32_t c);

// Whether `first` and `second` make one of kCompoundSurnames.
bool is_compound_surname(char32_t first, char32_t second);

// Characters are read whole as strict UTF-8 reads them; a byte that begins no well-formed
// character is passed over alone, so the characters noted are those a reader that steps over
// malformed bytes one by one would see.
TextAnchors scan_anchors(std::string_view text);

}  // namespace qr

#endif  // QR_REDACTOR_RULES_TEXT_ANCHORS_H_
