/*
 * Turns an ONNX-layer error into one user-facing sentence: the kind picks the frame, detail fills
 * it, and only a missing file also names the folder.
 */
#include "redactor/onnx_engine/onnx_error.h"

#include "base/message.h"

namespace qr {

std::string OnnxEngineError::display() const {
  switch (kind) {
    case OnnxErrorKind::MissingFile:
      return message("模型包文件缺失：目录 {} 中缺少 {}", folder, detail);
    case OnnxErrorKind::InvalidConfig:
      return message("解析模型包文件 config.json 失败：{}", detail);
    case OnnxErrorKind::TokenizerLoad:
      return message("加载模型包文件 tokenizer.json 失败：{}", detail);
    case OnnxErrorKind::SessionInit:
      return message("初始化 ONNX 计算后端会话失败：{}", detail);
    case OnnxErrorKind::Inference:
      return message("ONNX 模型推理失败：{}", detail);
  }
  // Reached only when kind holds none of the enumerators.
  return detail;
}

}  // namespace qr
