// A Chinese business text of a given size for the boundary benchmarks: contract clauses, ledgers and
// minutes with the values a redaction finds (names, organisations, phones, e-mail addresses,
// amounts, addresses, internal IP addresses). Deterministic for a seed.

function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function businessText(size, seed = 7) {
  const r = random(seed);
  const pick = (list) => list[Math.floor(r() * list.length)];
  const digits = (n) => Array.from({ length: n }, () => Math.floor(r() * 10)).join('');
  const SURNAMES = ['王', '李', '张', '刘', '陈', '杨', '黄', '赵', '周', '吴', '孙', '马', '欧阳', '司马'];
  const GIVEN = ['伟', '芳', '娜', '敏', '静', '磊', '强', '洋', '艳', '杰', '涛', '明', '婷', '浩'];
  const CORES = ['华信', '远景', '蓝海', '中科', '瑞丰', '天元', '恒通', '博达', '星河', '金石', '澜川', '衡拓'];
  const KINDS = ['科技有限公司', '咨询有限公司', '建设集团', '贸易有限公司', '能源股份有限公司'];
  const STREETS = ['中关村大街', '人民路', '解放路', '滨江大道', '科技园南路'];
  const FILLER = [
    '经双方友好协商，就以下事项达成一致：',
    '本合同自双方签字盖章之日起生效。',
    '乙方应按照约定的时间和质量要求完成工作。',
    '如有争议，双方应协商解决；协商不成的，提交仲裁。',
    '付款方式为银行转账，甲方收到发票后十个工作日内支付。',
    '会议纪要：与会各方确认了项目进度与验收标准。',
    '\n',
  ];
  const name = () => pick(SURNAMES) + pick(GIVEN) + (r() < 0.5 ? pick(GIVEN) : '');
  const org = () => `${pick(CORES)}${pick(CORES)}${Math.floor(r() * 400)}${pick(KINDS)}`;
  const phone = () => `1${3 + Math.floor(r() * 7)}${digits(9)}`;
  const amount = () => `${1 + Math.floor(r() * 999)},${digits(3)}.00元`;
  const address = () => `北京市海淀区${pick(STREETS)}${1 + Math.floor(r() * 200)}号`;
  const email = () => `${String.fromCharCode(97 + Math.floor(r() * 26))}${digits(4)}@example.com`;
  const ip = () => `10.${Math.floor(r() * 250)}.${Math.floor(r() * 250)}.${Math.floor(r() * 250)}`;
  let out = '';
  while (Buffer.byteLength(out) < size) {
    switch (Math.floor(r() * 5)) {
      case 0:
        out += `联系人：${name()}，电话${phone()}，邮箱${email()}。`;
        break;
      case 1:
        out += `甲方：${org()}，地址${address()}。`;
        break;
      case 2:
        out += `乙方：${org()}，合同金额${amount()}，服务器${ip()}。`;
        break;
      case 3:
        out += `合同金额${amount()}，请${name()}经理审批。\n`;
        break;
      default:
        out += pick(FILLER);
    }
  }
  return out;
}
