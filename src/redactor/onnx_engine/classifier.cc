/*
 * Loads a token-classification model package into an ONNX Runtime session and finds entity spans
 * in text by running the model window by window. Loading resolves the package's files, reads the
 * labels, builds the tokenizer, settles on a CoreML or a CPU session and asks it for its input and
 * output names. Detection cuts the text into overlapping windows, tokenises each, runs it under
 * the lock of the session state and passes the logits to the decoder; the candidates of all
 * windows are merged at the end. A failed run on another provider swaps in a CPU session, which
 * later windows and callers then use too.
 */
#include "redactor/onnx_engine/classifier.h"

#include <algorithm>
#include <array>

#include "base/message.h"
#include "redactor/onnx_engine/model_config.h"
#include "redactor/onnx_engine/package_files.h"

namespace qr {
namespace fs = std::filesystem;
namespace {

// Takes ownership of the raw session: the deleter hands it back to the runtime when the last
// holder lets go, so a replaced session is released on its own.
std::shared_ptr<OrtSession> share(OrtSession* s) {
  return std::shared_ptr<OrtSession>(s, [](OrtSession* p) { ort_api()->ReleaseSession(p); });
}

// Session options every session gets: CPU-preferring automatic device selection (used by the
// runtime only when no provider was appended explicitly) and no CPU memory arena, trading
// allocation speed for a smaller resident footprint.
Result<OrtPtr<OrtSessionOptions>> base_options(bool coreml) {
  const OrtApi* api = ort_api();
  OrtSessionOptions* raw = nullptr;
  if (auto e = take_status(api->CreateSessionOptions(&raw)); !e.empty()) {
    // The CoreML path returns the bare runtime text because the loader wraps it in its own
    // fallback message; the CPU path has to phrase the full message here.
    return Err(coreml ? e : message("创建会话构造器失败：{}", e));
  }
  OrtPtr<OrtSessionOptions> options(raw);
  if (auto e = take_status(api->SessionOptionsSetEpSelectionPolicy(
          raw, OrtExecutionProviderDevicePolicy_PREFER_CPU));
      !e.empty()) {
    return Err(coreml ? e : message("配置 CPU 自动设备策略失败：{}", e));
  }
  if (coreml) {
    // Keys and values are parallel arrays, and the count passed with them must match their length.
    const std::array<const char*, 1> keys{"ModelFormat"};
    const std::array<const char*, 1> values{"MLProgram"};
    if (auto e = take_status(api->SessionOptionsAppendExecutionProvider(raw, "CoreML", keys.data(),
                                                                        values.data(), 1));
        !e.empty()) {
      return Err(e);
    }
  }
  (void)take_status(api->DisableCpuMemArena(raw));  // not being able to is harmless
  return options;
}

// The CoreML attempt; the error is the runtime's message of the failing step.
Result<std::shared_ptr<OrtSession>> coreml_session(OrtEnv* env, const fs::path& model) {
  auto options = base_options(true);
  if (!options) return Err(options.error());
  OrtSession* raw = nullptr;
  if (auto e = take_status(ort_api()->CreateSession(env, model.c_str(), options->get(), &raw));
      !e.empty()) {
    return Err(e);
  }
  return share(raw);
}

// Asks the session for its input names, or its output names when `inputs` is false, in the
// session's own order. The first failure is kept in `e`, which skips the remaining steps and ends
// the loop, so a partial list is never returned.
OnnxResult<std::vector<std::string>> io_names(OrtSession* session, bool inputs) {
  const OrtApi* api = ort_api();
  OrtAllocator* alloc = nullptr;
  std::string e = take_status(api->GetAllocatorWithDefaultOptions(&alloc));
  std::size_t count = 0;
  if (e.empty()) {
    e = take_status(inputs ? api->SessionGetInputCount(session, &count)
                           : api->SessionGetOutputCount(session, &count));
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; e.empty() && i < count; ++i) {
    char* name = nullptr;
    e = take_status(inputs ? api->SessionGetInputName(session, i, alloc, &name)
                           : api->SessionGetOutputName(session, i, alloc, &name));
    if (e.empty()) {
      names.emplace_back(name);
      (void)take_status(api->AllocatorFree(alloc, name));  // the name is copied; a leak at worst
    }
  }
  if (!e.empty()) return session_init(message("读取模型输入输出信息失败：{}", e));
  return names;
}

// Formats dimensions for an error message: {1, 128, 9} becomes "[1, 128, 9]", and no dimensions
// give "[]".
std::string shape_text(const std::vector<int64_t>& dims) {
  std::string out = "[";
  for (std::size_t i = 0; i < dims.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(dims[i]);
  }
  return out + "]";
}

// The logits rows of one run, batch 0.
struct Logits {
  // Row after row: the score of label j for token i is values[i * labels + j].
  std::vector<float> values;
  std::size_t rows = 0;
  std::size_t labels = 0;
};

// Failure of one window's run, and whether a CPU rebuild may cure it (run and output steps).
struct RunFailure {
  OnnxEngineError error;
  bool retry_on_cpu;
};

// Borrowed pointers to one window's token arrays, each holding at least `n` values. The encoding
// they point into must outlive the run.
struct Inputs {
  const int64_t* ids;
  const int64_t* mask;
  const int64_t* types;
  std::size_t n;
};

// Runs the model once on a batch of one sequence and copies its logits out. Failures while
// preparing the inputs are marked as not worth a retry, since a CPU session would be fed the same
// way; failures from the run onwards are marked retryable, since they may come from the provider.
std::variant<Logits, RunFailure> run_window(OrtSession* session,
                                            const std::vector<std::string>& input_names,
                                            const std::vector<std::string>& output_names,
                                            const Inputs& in) {
  const OrtApi* api = ort_api();
  auto fail = [](std::string detail, bool retry) {
    return RunFailure{inference_error(std::move(detail)), retry};
  };
  OrtMemoryInfo* mi_raw = nullptr;
  if (auto e = take_status(api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &mi_raw));
      !e.empty()) {
    return fail(message("转换 ONNX 张量失败：{}", e), false);
  }
  OrtPtr<OrtMemoryInfo> mem(mi_raw);
  const std::array<int64_t, 2> shape{1, static_cast<int64_t>(in.n)};
  std::vector<OrtPtr<OrtValue>> values;
  std::vector<const OrtValue*> value_ptrs;
  std::vector<const char*> names;
  for (const auto& name : input_names) {
    // Inputs are matched by name, so a model may list them in any order or do without some of
    // them. A name outside these three has no data to feed and ends the attempt.
    const int64_t* data = name == "input_ids"        ? in.ids
                          : name == "attention_mask" ? in.mask
                          : name == "token_type_ids" ? in.types
                                                     : nullptr;
    if (!data) return fail(message("不支持的 ONNX 模型输入签名：{}", name), false);
    OrtValue* v = nullptr;
    // The runtime only reads the buffer; it stays alive until the run returns.
    if (auto e = take_status(api->CreateTensorWithDataAsOrtValue(
            mem.get(), const_cast<int64_t*>(data), in.n * sizeof(int64_t), shape.data(),
            shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &v));
        !e.empty()) {
      return fail(message("转换 ONNX 张量失败：{}", e), false);
    }
    // `values` owns the tensor, while `value_ptrs` and `names` are the parallel arrays Run
    // expects. All three must grow together, or a tensor would be passed under another input's
    // name.
    values.emplace_back(v);
    value_ptrs.push_back(v);
    names.push_back(name.c_str());
  }
  std::vector<const char*> out_names;
  for (const auto& n : output_names) out_names.push_back(n.c_str());
  // Null entries ask the runtime to allocate the outputs itself; they then belong to this
  // function.
  std::vector<OrtValue*> outs(out_names.size(), nullptr);
  if (auto e = take_status(api->Run(session, nullptr, names.data(), value_ptrs.data(), names.size(),
                                    out_names.data(), out_names.size(), outs.data()));
      !e.empty()) {
    // A failed run may still have filled some entries, and nothing owns them yet at this point.
    for (OrtValue* o : outs) {
      if (o) api->ReleaseValue(o);
    }
    return fail(message("前向推理执行失败：{}", e), true);
  }
  // From here on the outputs have owners, so the early returns below release them.
  std::vector<OrtPtr<OrtValue>> owned;
  for (OrtValue* o : outs) owned.emplace_back(o);
  if (owned.empty()) return fail("ONNX 模型未返回任何输出张量", true);
  // The output called "logits" is preferred wherever it stands in the list; without one, the first
  // output is taken and has to pass the shape checks below.
  std::size_t pick = 0;
  for (std::size_t i = 0; i < output_names.size(); ++i) {
    if (output_names[i] == "logits") {
      pick = i;
      break;
    }
  }
  const OrtValue* out = owned[pick].get();
  auto extract_fail = [&](std::string detail) {
    return fail(message("提取 logits 输出失败：{}", detail), true);
  };
  if (!out) return extract_fail("输出为空");
  ONNXType type = ONNX_TYPE_UNKNOWN;
  if (auto e = take_status(api->GetValueType(out, &type)); !e.empty()) return extract_fail(e);
  if (type != ONNX_TYPE_TENSOR) return extract_fail("输出不是张量");
  OrtTensorTypeAndShapeInfo* info_raw = nullptr;
  if (auto e = take_status(api->GetTensorTypeAndShape(out, &info_raw)); !e.empty()) {
    return extract_fail(e);
  }
  OrtPtr<OrtTensorTypeAndShapeInfo> info(info_raw);
  ONNXTensorElementDataType elem = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  std::size_t dim_count = 0;
  std::size_t element_count = 0;
  std::string e = take_status(api->GetTensorElementType(info.get(), &elem));
  if (e.empty()) e = take_status(api->GetDimensionsCount(info.get(), &dim_count));
  // Sized by the count just read. If an earlier query failed, this stays empty and the error in
  // `e` skips the calls that would use it.
  std::vector<int64_t> dims(dim_count);
  if (e.empty()) e = take_status(api->GetDimensions(info.get(), dims.data(), dim_count));
  if (e.empty()) e = take_status(api->GetTensorShapeElementCount(info.get(), &element_count));
  if (!e.empty()) return extract_fail(e);
  if (elem != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return extract_fail("输出张量不是 32 位浮点数");
  if (dims.size() != 3 || dims[0] < 1) {
    return fail(message("期望 3 维 logits 张量 [batch, seq_len, num_labels]，实际形状为 {}",
                        shape_text(dims)),
                true);
  }
  // Negative dimensions are clamped to 0 before the conversion to an unsigned type, where they
  // would become huge sizes.
  const std::size_t seq = static_cast<std::size_t>(std::max<int64_t>(dims[1], 0));
  const std::size_t labels = static_cast<std::size_t>(std::max<int64_t>(dims[2], 0));
  // The copy below trusts the shape, so the shape has to agree with the real element count: [1,
  // 128, 9] must come with 1152 values.
  if (element_count != static_cast<std::size_t>(dims[0]) * seq * labels) {
    return extract_fail("输出张量的元素数与形状不符");
  }
  const void* data = nullptr;
  if (auto err = take_status(api->GetTensorData(out, &data)); !err.empty()) {
    return extract_fail(err);
  }
  Logits logits;
  // The model may return fewer or more rows than the tokens fed; the smaller number keeps both the
  // tensor read here and the decoder's token arrays in range. Batch 0 comes first in memory, so
  // its rows are the leading rows * labels values. They are copied because the tensor is released
  // on return.
  logits.rows = std::min(in.n, seq);
  logits.labels = labels;
  const float* f = static_cast<const float*>(data);
  logits.values.assign(f, f + logits.rows * labels);
  return logits;
}

}  // namespace

// Serves both the initial load and the fallback after a failed run. Each call creates a new
// session from the file, and the caller decides where it is stored.
OnnxResult<std::shared_ptr<OrtSession>> build_cpu_session(const fs::path& model) {
  auto env = get_ort_environment();
  if (!env) return session_init(message("初始化 ONNX Runtime 环境失败：{}", env.error()));
  auto options = base_options(false);
  if (!options) return session_init(options.error());
  OrtSession* raw = nullptr;
  if (auto e = take_status(ort_api()->CreateSession(*env, model.c_str(), options->get(), &raw));
      !e.empty()) {
    return session_init(message("加载模型包文件失败：{}", e));
  }
  return share(raw);
}

// Reads the files, labels and tokenizer before touching the runtime, so an incomplete package is
// reported without building a session. A provider that cannot be used does not fail the load: it
// leads to a CPU session with the reason recorded. A CPU session that cannot be built does fail
// it.
OnnxResult<std::shared_ptr<OnnxTokenClassifier>> OnnxTokenClassifier::load_with_config(
    const fs::path& folder, const ProviderPlan& plan, InferenceSettings settings) {
  auto files = resolve_model_package_files(folder);
  if (!files) return files.error();
  auto labels = load_id2label(files->config.string());
  if (!labels) return labels.error();
  auto tokenizer = Tokenizer::from_file(files->tokenizer.string());
  if (!tokenizer) return tokenizer_load(tokenizer.error());

  using K = ExecutionProviderKind;
  SessionState state;
  // Only the head of the chain is looked at; later entries are not tried, and an empty chain means
  // CPU.
  const K first = plan.onnx_chain.empty() ? K::cpu : plan.onnx_chain.front();
  if (plan.compute_preference != ComputePreference::cpu_only && first != K::cpu) {
    // Set in advance for every branch below and cleared again only when the CoreML session is
    // really built.
    state.fell_back_to_cpu = true;
    if (first == K::directml) {
      state.fallback_reason = "当前平台不支持 DirectML，已自动回退 CPU";
    } else if (first == K::metal || first == K::cuda) {
      state.fallback_reason =
          message("ONNX 推理暂不支持 {} 计算后端，已自动回退 CPU", diagnostic_name(first));
    } else {
      auto env = get_ort_environment();
      if (!env) return session_init(message("初始化 ONNX Runtime 环境失败：{}", env.error()));
      auto coreml = coreml_session(*env, files->model);
      if (coreml) {
        state.session = std::move(*coreml);
        state.active_provider = K::coreml;
        state.fell_back_to_cpu = false;
      } else {
        state.fallback_reason =
            message("CoreML 计算后端初始化失败，已自动回退 CPU：{}", coreml.error());
      }
    }
  }
  // Reached without a session when CPU was asked for or the preferred provider was not usable.
  // `active_provider` still has its default, CPU, which matches what is built here.
  if (!state.session) {
    auto cpu = build_cpu_session(files->model);
    if (!cpu) return cpu.error();
    state.session = std::move(*cpu);
  }

  auto inputs = io_names(state.session.get(), true);
  if (!inputs) return inputs.error();
  auto outputs = io_names(state.session.get(), false);
  if (!outputs) return outputs.error();

  // The constructor is private, so std::make_shared cannot be used here.
  std::shared_ptr<OnnxTokenClassifier> c(new OnnxTokenClassifier());
  c->tokenizer_ = std::move(*tokenizer);
  // Labels are parsed once at load, so decoding needs just a lookup by index for each token.
  for (const auto& [index, label] : *labels) c->labels_[index] = parse_ner_label(label);
  c->input_names_ = std::move(*inputs);
  c->output_names_ = std::move(*outputs);
  c->model_path_ = files->model;
  c->settings_ = settings;
  c->state_.write([&](SessionState& s) { s = std::move(state); });
  return c;
}

// Checks for a broken lock first, since the state cannot be read through it then; the caller gets
// a CPU status with the reason instead of an error.
ClassifierBackendStatus OnnxTokenClassifier::backend_status() const {
  if (state_.broken()) {
    return {ExecutionProviderKind::cpu, true, std::string("推理会话状态锁异常")};
  }
  return state_.read([](const SessionState& s) {
    return ClassifierBackendStatus{s.active_provider, s.fell_back_to_cpu, s.fallback_reason};
  });
}

void OnnxTokenClassifier::set_active_provider_for_test(ExecutionProviderKind provider) {
  state_.write([&](SessionState& s) { s.active_provider = provider; });
}

Result<std::vector<Span>> OnnxTokenClassifier::detect_result(std::string_view text,
                                                             const TextSet& whitelist) const {
  auto spans = detect(text, whitelist);
  if (!spans) return Err(spans.error().display());
  return std::move(*spans);
}

// The first window that fails ends the whole call with its error, and the candidates of earlier
// windows are dropped, so a caller never takes a partial result for a complete one. Empty text
// gives an empty list without running the model.
OnnxResult<std::vector<Span>> OnnxTokenClassifier::detect(std::string_view text,
                                                          const TextSet& whitelist) const {
  if (text.empty()) return std::vector<Span>{};
  std::vector<CandidateSpan> candidates;
  const std::size_t max_tokens = std::max<uint32_t>(settings_.max_tokens, 1);
  for (const Window& w :
       split_overlapping_chunks(text, settings_.chunk_chars, settings_.overlap_chars)) {
    const std::string_view window = text.substr(w.byte_start, w.byte_end - w.byte_start);
    auto enc = tokenizer_->encode(window);
    if (!enc) return inference_error(message("分词失败：{}", enc.error()));
    // At most `max_tokens` tokens are run: 600 tokens with a limit of 512 give n = 512. A window
    // without tokens is skipped, as there is nothing to feed.
    const std::size_t n = std::min(enc->size(), max_tokens);
    if (n == 0) continue;
    const Inputs in{enc->ids.data(), enc->attention_mask.data(), enc->type_ids.data(), n};

    std::optional<OnnxEngineError> error;
    Logits logits;
    // The lock covers the run, the swap and the second run together, so no other caller sees a
    // half-replaced state. A return inside the lambda leaves only the lambda; the outcome travels
    // out through `error` and `logits`.
    const bool locked = state_.write([&](SessionState& st) {
      auto outcome = run_window(st.session.get(), input_names_, output_names_, in);
      if (auto* failure = std::get_if<RunFailure>(&outcome)) {
        // On CPU there is nothing left to fall back to, so the failure is final.
        if (!failure->retry_on_cpu || st.active_provider == ExecutionProviderKind::cpu) {
          error = failure->error;
          return;
        }
        // Built before the state is changed: if this fails, the old session and its provider stay
        // in place.
        auto cpu = build_cpu_session(model_path_);
        if (!cpu) {
          error = cpu.error();
          return;
        }
        // Must come before the provider is overwritten below, because the message names the one
        // that failed.
        st.fallback_reason = message("{} 计算后端执行推理失败，已自动回退 CPU：{}",
                                     diagnostic_name(st.active_provider), failure->error.display());
        st.session = std::move(*cpu);
        st.active_provider = ExecutionProviderKind::cpu;
        st.fell_back_to_cpu = true;
        // Repeats the same window on the new session, so no text is skipped by the fallback. A
        // second failure is returned, but the CPU session stays.
        outcome = run_window(st.session.get(), input_names_, output_names_, in);
        if (auto* again = std::get_if<RunFailure>(&outcome)) {
          error = again->error;
          return;
        }
      }
      logits = std::move(std::get<Logits>(outcome));
    });
    // A refused lock means the lambda's results were not produced, so this is checked before
    // `error` and `logits` are used.
    if (!locked) return inference_error("推理会话锁已损坏");
    if (error) return *error;
    // Works on the copied logits outside the lock, so another thread can run its window meanwhile.
    // The window's byte offset turns token positions into positions in the whole text.
    decode_window(
        text, w.byte_start,
        WindowTokens{enc->starts.data(), enc->ends.data(), enc->special_tokens_mask.data()},
        logits.rows, logits.values.data(), logits.labels, labels_, settings_.min_score, whitelist,
        candidates);
  }
  // Text in an overlap is seen by two windows and can yield the same entity twice; overlapping
  // candidates are reduced to one here.
  return deduplicate_candidates(std::move(candidates));
}

}  // namespace qr
