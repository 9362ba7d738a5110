#!/usr/bin/python3
"""Writes the tiny token-classification model packages used by the tests.

Run with Debian's interpreter (python3-onnx, python3-numpy): /usr/bin/python3 make_models.py

Each package folder holds model.onnx, tokenizer.json and config.json. The network is an
embedding lookup: every vocabulary id gets a fixed label with probability about 0.998, so the
expected spans follow from the vocabulary alone.

With --bench DIR it instead writes one package of roughly BERT-base compute per token (hidden
768, feed-forward 3072, 12 layers sharing one set of weights to keep the file small) with a
Chinese-BERT-shaped vocabulary, for the benchmarks; that one is not committed.
"""
import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper, save

VOCAB = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]", "王", "某", "甲", "公", "司", "北", "京",
         "联", "系", "人", "：", "，", "。", "hello", "##ing", "work", "acme", "corp"]
LABELS = ["O", "B-PER", "I-PER", "B-ORG", "I-ORG", "E-ORG", "S-LOC"]
TOKEN_LABEL = {"王": "B-PER", "某": "I-PER", "甲": "B-ORG", "公": "I-ORG", "司": "E-ORG",
               "北": "S-LOC", "京": "S-LOC", "acme": "B-ORG", "corp": "E-ORG"}


def tokenizer_json(vocab):
    ids = {w: i for i, w in enumerate(vocab)}
    specials = [{"id": ids[w], "content": w, "single_word": False, "lstrip": False,
                 "rstrip": False, "normalized": False, "special": True}
                for w in ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]]
    return {
        "version": "1.0", "truncation": None, "padding": None, "added_tokens": specials,
        "normalizer": {"type": "BertNormalizer", "clean_text": True, "handle_chinese_chars": True,
                       "strip_accents": None, "lowercase": True},
        "pre_tokenizer": {"type": "BertPreTokenizer"},
        "post_processor": {
            "type": "TemplateProcessing",
            "single": [{"SpecialToken": {"id": "[CLS]", "type_id": 0}},
                       {"Sequence": {"id": "A", "type_id": 0}},
                       {"SpecialToken": {"id": "[SEP]", "type_id": 0}}],
            "pair": [],
            "special_tokens": {"[CLS]": {"id": "[CLS]", "ids": [ids["[CLS]"]], "tokens": ["[CLS]"]},
                               "[SEP]": {"id": "[SEP]", "ids": [ids["[SEP]"]], "tokens": ["[SEP]"]}},
        },
        "decoder": {"type": "WordPiece", "prefix": "##", "cleanup": True},
        "model": {"type": "WordPiece", "unk_token": "[UNK]", "continuing_subword_prefix": "##",
                  "max_input_chars_per_word": 100, "vocab": ids},
    }


def config_json():
    return {"architectures": ["BertForTokenClassification"],
            "id2label": {str(i): l for i, l in enumerate(LABELS)},
            "label2id": {l: i for i, l in enumerate(LABELS)}}


def ids_input(name):
    return helper.make_tensor_value_info(name, TensorProto.INT64, ["batch", "seq"])


def tiny_model(inputs=("input_ids", "attention_mask", "token_type_ids"), rank2=False,
               output="logits", rows=len(VOCAB)):
    w = np.zeros((rows, len(LABELS)), np.float32)
    for i, tok in enumerate(VOCAB[:rows]):
        w[i, LABELS.index(TOKEN_LABEL.get(tok, "O"))] = 8.0
    inits = [numpy_helper.from_array(w, "W"),
             numpy_helper.from_array(np.array([-1], np.int64), "ax"),
             numpy_helper.from_array(np.array([0.0], np.float32), "zero")]
    nodes = [helper.make_node("Gather", ["W", "input_ids"], ["g"], axis=0),
             helper.make_node("Cast", ["attention_mask"], ["mf"], to=TensorProto.FLOAT),
             helper.make_node("Unsqueeze", ["mf", "ax"], ["mf3"]),
             helper.make_node("Mul", ["mf3", "zero"], ["mz"]),
             helper.make_node("Add", ["g", "mz"], ["sum"])]
    out_shape = ["batch", "seq", len(LABELS)]
    if rank2:
        nodes.append(helper.make_node("ReduceMax", ["sum"], [output], axes=[-1], keepdims=0))
        out_shape = ["batch", "seq"]
    else:
        nodes.append(helper.make_node("Identity", ["sum"], [output]))
    graph = helper.make_graph(
        # Inputs the graph does not use (token_type_ids) still belong to its signature.
        nodes, "tiny_ner", [ids_input(n) for n in inputs],
        [helper.make_tensor_value_info(output, TensorProto.FLOAT, out_shape)], inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    return model


def bench_vocab():
    """Specials, every CJK unified ideograph, ASCII letters and digits with their ## forms and
    ASCII plus common full-width punctuation: the shape of a Chinese BERT vocabulary."""
    vocab = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]
    vocab += [chr(c) for c in range(0x4E00, 0x9FA6)]
    alnum = [chr(c) for c in range(ord("a"), ord("z") + 1)] + [str(d) for d in range(10)]
    vocab += alnum + ["##" + a for a in alnum]
    vocab += ["##" + a + b for a in alnum[:26] for b in alnum[:26]]
    vocab += [chr(c) for c in range(33, 127) if not chr(c).isalnum()]
    vocab += list("，。：；、（）《》“”！？—…【】〔〕")
    return vocab


def bench_model():
    rng = np.random.default_rng(7)
    vocab = bench_vocab()
    embed, hidden, ff, layers = 64, 768, 3072, 12
    inits = [numpy_helper.from_array(rng.standard_normal((len(vocab), embed), np.float32) * 0.02, "E"),
             numpy_helper.from_array(rng.standard_normal((embed, hidden), np.float32) * 0.02, "Wp"),
             numpy_helper.from_array(rng.standard_normal((hidden, ff), np.float32) * 0.02, "W1"),
             numpy_helper.from_array(rng.standard_normal((ff, hidden), np.float32) * 0.02, "W2"),
             numpy_helper.from_array(rng.standard_normal((hidden, hidden), np.float32) * 0.02, "Wa"),
             numpy_helper.from_array(rng.standard_normal((hidden, len(LABELS)), np.float32), "Wo")]
    nodes = [helper.make_node("Gather", ["E", "input_ids"], ["e0"], axis=0),
             helper.make_node("MatMul", ["e0", "Wp"], ["h0"])]
    prev = "h0"
    for i in range(layers):
        # Attention-sized projections (4 x hidden^2) plus the feed-forward block per layer: the
        # multiply-adds per token of a BERT-base layer.
        nodes += [helper.make_node("MatMul", [prev, "Wa"], [f"q{i}"]),
                  helper.make_node("MatMul", [f"q{i}", "Wa"], [f"k{i}"]),
                  helper.make_node("MatMul", [f"k{i}", "Wa"], [f"v{i}"]),
                  helper.make_node("MatMul", [f"v{i}", "Wa"], [f"o{i}"]),
                  helper.make_node("MatMul", [f"o{i}", "W1"], [f"f{i}"]),
                  helper.make_node("Relu", [f"f{i}"], [f"r{i}"]),
                  helper.make_node("MatMul", [f"r{i}", "W2"], [f"d{i}"]),
                  helper.make_node("Add", [f"d{i}", prev], [f"h{i + 1}"])]
        prev = f"h{i + 1}"
    nodes.append(helper.make_node("MatMul", [prev, "Wo"], ["logits"]))
    graph = helper.make_graph(
        nodes, "bench_ner", [ids_input("input_ids"), ids_input("attention_mask")],
        [helper.make_tensor_value_info("logits", TensorProto.FLOAT, ["batch", "seq", len(LABELS)])],
        inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    return model, vocab


def write_package(folder, model, vocab=VOCAB, raw=None):
    os.makedirs(folder, exist_ok=True)
    if raw is not None:
        with open(os.path.join(folder, "model.onnx"), "wb") as f:
            f.write(raw)
    else:
        save(model, os.path.join(folder, "model.onnx"))
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as f:
        json.dump(tokenizer_json(vocab), f, ensure_ascii=False, indent=1)
        f.write("\n")
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump(config_json(), f, ensure_ascii=False, indent=1)
        f.write("\n")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--bench":
        model, vocab = bench_model()
        write_package(sys.argv[2], model, vocab)
        return
    here = os.path.dirname(os.path.abspath(__file__))
    write_package(os.path.join(here, "full"), tiny_model())
    write_package(os.path.join(here, "two_inputs"), tiny_model(inputs=("input_ids", "attention_mask")))
    write_package(os.path.join(here, "bad_input"),
                  tiny_model(inputs=("input_ids", "attention_mask", "position_ids")))
    write_package(os.path.join(here, "rank2"), tiny_model(rank2=True))
    write_package(os.path.join(here, "no_logits_name"), tiny_model(output="output"))
    write_package(os.path.join(here, "runfail"), tiny_model(rows=5))
    write_package(os.path.join(here, "corrupt"), None, raw=b"this is not an onnx model\n")


if __name__ == "__main__":
    main()
