// Generator of contract-like Chinese text sprinkled with the sensitive values the engine looks
// for: names, organisations, phones, identity and bank card numbers, amounts and addresses.
// Shared by the round-trip tests and the benchmarks.
#ifndef QR_TESTS_SUPPORT_SAMPLE_TEXT_H_
#define QR_TESTS_SUPPORT_SAMPLE_TEXT_H_

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "domain/mapping.h"

namespace qr::testing {

// Builds sentences around made-up values whose lengths and check digits are computed to fit their
// kind. The random methods all draw from one generator, so what a call returns depends on the seed
// and on the calls made before it. org and dictionary draw nothing and depend on their arguments
// alone, so a dictionary can be built separately and its names passed to document.
class SampleText {
 public:
  explicit SampleText(std::uint32_t seed) : rng_(seed) {}

  // Two or three characters, each three bytes in UTF-8.
  std::string name() {
    static const std::vector<std::string> kSurnames = {"王", "李", "张", "刘", "陈", "杨",
                                                       "黄", "赵", "周", "吴", "孙", "马"};
    static const std::vector<std::string> kGiven = {"伟", "芳", "娜", "敏", "静", "磊",
                                                    "强", "洋", "艳", "杰", "涛", "明"};
    std::string n = pick(kSurnames) + pick(kGiven);
    if (rng_() % 2) n += pick(kGiven);
    return n;
  }

  // The index is written into the name, so different indexes never give the same one: org(12)
  // takes cores 2 and 1 and kind 0, giving "蓝海远景12科技有限公司".
  std::string org(std::size_t i) {
    static const std::vector<std::string> kCores = {"华信", "远景", "蓝海", "中科", "瑞丰",
                                                    "天元", "恒通", "博达", "星河", "金石"};
    static const std::vector<std::string> kKinds = {"科技有限公司", "咨询有限公司", "建设集团",
                                                    "贸易有限公司"};
    return kCores[i % kCores.size()] + kCores[(i / kCores.size()) % kCores.size()] +
           std::to_string(i) + kKinds[i % kKinds.size()];
  }

  // Eleven digits, the second from 3 to 9.
  std::string phone() { return "1" + std::to_string(3 + rng_() % 7) + digits(9); }

  // Months run from 01 to 09 and days from 10 to 18, so the birth date always exists.
  std::string id_card() {
    std::string s = "110105" + std::string(rng_() % 2 ? "19" : "20") + digits(2) + "0" +
                    std::to_string(1 + rng_() % 9) + "1" + std::to_string(rng_() % 9) + digits(3);
    static constexpr std::array<int, 17> kW = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += (s[i] - '0') * kW[i];
    // The weighted sum modulo 11 picks the check character: remainder 0 gives "1", remainder 2
    // gives "X".
    return s + "10X98765432"[sum % 11];
  }

  // 15 to 18 digits and a Luhn check digit, 16 to 19 in all.
  std::string bank_card() {
    std::string s = "6222" + digits(11 + rng_() % 4);
    int sum = 0;
    bool dbl = true;  // the check digit will be the rightmost, so the last digit here doubles
    for (std::size_t i = s.size(); i-- > 0;) {
      int d = s[i] - '0';
      // A doubled digit above 9 loses 9, which equals adding its two digits: 7 becomes 14, then 5.
      if (dbl) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
      sum += d;
      dbl = !dbl;
    }
    // The outer modulo turns 10 into 0 when the sum is already a multiple of ten; a sum of 37
    // gives 3.
    return s + static_cast<char>('0' + (10 - sum % 10) % 10);
  }

  std::string amount() {
    switch (rng_() % 3) {
      case 0:
        return "¥" + std::to_string(1 + rng_() % 999) + "," + digits(3) + ".00元";
      case 1:
        return "人民币" + std::string(rng_() % 2 ? "伍万元整" : "壹拾贰万叁仟元整");
      default:
        return std::to_string(1 + rng_() % 500) + "万元";
    }
  }

  std::string address() {
    static const std::vector<std::string> kStreets = {"中关村大街", "人民路", "解放路", "滨江大道"};
    return "北京市海淀区" + pick(kStreets) + std::to_string(1 + rng_() % 200) + "号";
  }

  // About `bytes` bytes of text; `orgs` are used as the dictionary of the document.
  std::string document(std::size_t bytes, const std::vector<std::string>& orgs) {
    static const std::vector<std::string> kFiller = {
        "经双方友好协商，就以下事项达成一致：",
        "本合同自双方签字盖章之日起生效。",
        "乙方应按照约定的时间和质量要求完成工作。",
        "如有争议，双方应协商解决；协商不成的，提交仲裁。",
        "付款方式为银行转账，甲方收到发票后十个工作日内支付。",
        "\n",
    };
    std::string out;
    // The size is checked only between sentences, so the text may run over by part of one but
    // never ends inside a character.
    while (out.size() < bytes) {
      switch (rng_() % 10) {
        case 0:
          out += "联系人：" + name() + "，电话" + phone() + "。";
          break;
        case 1:
          out += "甲方：" + (orgs.empty() ? org(rng_() % 50) : pick(orgs)) + "，地址" + address() +
                 "。";
          break;
        case 2:
          out += "身份证号" + id_card() + "，开户账号" + bank_card() + "。";
          break;
        case 3:
          // The first three bytes are the surname, one character in UTF-8.
          out += "合同金额" + amount() + "，请" + name().substr(0, 3) + "经理审批。";
          break;
        default:
          out += pick(kFiller);
      }
    }
    return out;
  }

  // With 50 terms or more it covers every organisation that document makes up when given no
  // `orgs`.
  std::vector<DictGroup> dictionary(std::size_t terms) {
    std::vector<DictGroup> groups;
    for (std::size_t i = 0; i < terms; ++i) {
      groups.push_back(DictGroup{org(i), {}, EntityCategory::org, false});
    }
    return groups;
  }

  // Drawing from this shifts every later value of the generator.
  std::mt19937& rng() { return rng_; }

 private:
  // `v` must not be empty, as the modulo would divide by zero; document checks `orgs` first.
  std::string pick(const std::vector<std::string>& v) { return v[rng_() % v.size()]; }
  std::string digits(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + rng_() % 10);
    return s;
  }

  std::mt19937 rng_;
};

}  // namespace qr::testing

#endif  // QR_TESTS_SUPPORT_SAMPLE_TEXT_H_
