#!/bin/sh
# Places the language pack by hand: links the pinned checkpoint's files from
# the test cache into <models folder>/LanguageModel.ptpackage and writes its
# io.json, as the hub download places them.
set -e
models="$1"
revision=a10cc1512eabd3dde888204e902eca88bddb4951
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tessmere-tests/hub/HuggingFaceTB/SmolLM2-360M-Instruct/$revision"
pack="$models/LanguageModel.ptpackage"
mkdir -p "$pack"
for f in config.json generation_config.json merges.txt model.safetensors special_tokens_map.json tokenizer.json \
         tokenizer_config.json vocab.json; do
    ln -sf "$cache/$f" "$pack/$f"
done
cat > "$pack/io.json" <<JSON
{
  "format": "hub-checkpoint",
  "architecture": "llama-decoder",
  "repository": "HuggingFaceTB/SmolLM2-360M-Instruct",
  "revision": "$revision"
}
JSON
