// The pull reader over a value tree (nlohmann::json) that the webview bridge parsed: the same
// interface as the text reader, so the typed readers serve both. A repeated key has already
// become its last value, and errors carry no place.
#ifndef QR_DOMAIN_JSON_VALUE_READER_H_
#define QR_DOMAIN_JSON_VALUE_READER_H_

#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "domain/json_pull.h"

namespace qr::json {

// Reader over a value tree parsed by the webview bridge. The tree must outlive the reader.
class ValueReader final : public Reader {
 public:
  explicit ValueReader(const nlohmann::json& root);
  ~ValueReader() override;

  Result<Token> next() override;
  Result<bool> next_is_null() override;
  Result<bool> next_key(std::string_view* key) override;
  Result<bool> next_element() override;
  Status skip() override;
  Unexpected error(std::string_view message) const override;

 private:
  struct Frame;
  const nlohmann::json* current_;
  std::vector<Frame> frames_;
};

}  // namespace qr::json

#endif  // QR_DOMAIN_JSON_VALUE_READER_H_
