#!/usr/bin/python3
"""Writes the reference greedy generations of a language checkpoint: the
pinned one's (the default names) for
Tests/VelkCoreTests/Fixtures/language-reference-pinned.json, and with
--repository HuggingFaceTB/SmolLM2-360M-Instruct --revision
a10cc1512eabd3dde888204e902eca88bddb4951 the network test's for
Tests/VelkCoreTests/Fixtures/language-reference.json: for each caption and
collection-name request, the chat rendered by the checkpoint's own template,
its token ids and the first 32 generated ids, by the checkpoint's own
implementation (transformers, float32, greedy).

Also times that generation, for the benchmark's reference figures, when run
with --bench THREADS.

Run through Tools/LanguageReference/run.sh, which makes a throwaway venv on
Debian's python3-torch and installs transformers into it."""
import argparse
import json
import sys
import time

CAPTION_INSTRUCTIONS = (
    "You name sounds for a sample library's search box. You write short English captions of the kind a "
    "listening model was trained on, such as \"punchy 808 kick\" or \"warm analog pad\". You never rank, "
    "recommend or explain: you answer with the captions only, one per line.")

NAME_INSTRUCTIONS = (
    "You name collections of sounds in a sample library. You are told what kind of sounds they are, what was "
    "measured of them, how they feel and their file names. You answer with the name a musician would save the "
    "collection under: one or two words of how the sounds sound or what they are for, then what kind of sounds they "
    "are, such as \"Dusty lofi drums\", \"Warm analog pads\" or \"Stairwell clangs\". The name is for all the "
    "sounds together: never one sound's file name, never a list, never moods alone, never the description's "
    "wording. You never explain, number, quote or recommend: you answer with the name only, on one line.")

NO_NAME = "No name"

SENTENCES = [
    "something dark and metallic for a techno intro",
    "a warm pad that slowly opens up like a sunrise",
    "punchy kick with a long sub tail for trap",
    "glitchy vocal chops for a future garage drop",
    "rain on a tin roof recorded at night",
    "bright plucky synth arpeggio at 128 bpm",
    "eine dunkle Fläche für einen Film über das Meer",
]

BRIEFS = [
    (12, ["Kick Hard 01", "Snare Crack", "Hat Closed Tight", "Clap Room", "Tom Low"], ["Drums"], ["Energetic", "Aggressive"]),
    (6, ["Rain Window", "Thunder Far", "Wind Through Trees", "Creek Stones"], ["Field Recording"], ["Calm"]),
    (30, ["Reese 1", "Wobble Bass A", "Sub Drop", "Growl C#", "Neuro Stab", "Bass 808 Long", "Acid Line 3", "Mid Bass Chop"],
     ["Bass", "Synth", "FX"], ["Dark", "Aggressive", "Energetic"]),
    (5, ["Piano Chord Cm9", "Rhodes Lick", "Wurli Stab", "Organ Swell"], ["Keys"], ["Warm", "Mellow"]),
    # No category: the request offers the way out.
    (8, ["Audio Track 01", "Audio Track 02", "Rec 0412", "New Recording 3", "Bounce Final v2"], [], ["Calm"]),
]


def caption_lead(count=4):
    return ("A musician describes the sound they are looking for. Write " + str(count) + " short captions for sounds "
            "that match it, the way a sampler names a preset. Answer in English whatever language the description is "
            "in. Each caption is three to six words, names what the sound is and how it sounds, and is not a "
            "sentence. No numbering, no quotes, no explanation, and no line that repeats the description.\n\n"
            "The description: ")


def caption_prompt(sentence, count=4):
    # The sentence last: everything before it is the same for every request.
    return caption_lead(count) + sentence


def listed(items):
    # "kick, snare and clap".
    if len(items) < 2:
        return ", ".join(items)
    return ", ".join(items[:-1]) + " and " + items[-1]


def keeps_its_case(word):
    # "FM", "808", "TR", "DnB": an initialism or a name keeps its letters.
    if len(word) == 1 and "A" <= word <= "Z":
        return True
    return any("0" <= c <= "9" for c in word) or any("A" <= c <= "Z" for c in word[1:])


def modifier_form(word):
    # A lowered plural as it reads before "sounds": "drums" -> "drum".
    def ends(end):
        return len(word) > len(end) and word.endswith(end)
    if word == "keys":
        return "keyboard"
    if len(word) <= 3 or ends("ss") or ends("us") or ends("is"):
        return word
    if ends("ies"):
        return word[:-3] + "y"
    if ends("ches") or ends("shes") or ends("xes") or ends("zzes") or ends("sses"):
        return word[:-2]
    return word[:-1] if ends("s") else word


def kind_words(category):
    # CollectionWords::kindWords: "Field Recording" -> "field recording", "Drums" -> "drum".
    words, lowered = [], []
    for word in category.split(" "):
        if not word:
            continue
        if word == "&":
            word = "and"
        parts = word.split("-")
        words.append("-".join(p if keeps_its_case(p) else p.lower() for p in parts))
        lowered.append(not keeps_its_case(parts[-1]))
    for i, word in enumerate(words):
        ends_conjunct = i + 1 == len(words) or words[i + 1] == "and"
        if ends_conjunct and lowered[i] and word != "and":
            head, hyphen, tail = word.rpartition("-")
            words[i] = head + hyphen + modifier_form(tail)
    return " ".join(words)


def name_prompt(count, names, categories, moods, measured="", language="English"):
    # Sentences, not fields; the kind first and the file names last.
    sentences = []
    if categories:
        sentences.append("They are " + listed([kind_words(c) for c in categories]) + " sounds.")
    if measured:
        sentences.append(measured)
    if moods:
        sentences.append("They feel " + listed([m.lower() for m in moods]) + ".")
    if names:
        sentences.append("Their files are named " + ", ".join("\u201c" + n + "\u201d" for n in names) + ".")
    prompt = "A collection of " + str(count) + " sounds. " + " ".join(sentences)
    # The way out only when nothing but file names is known.
    if not categories:
        prompt += " When the file names say nothing of what the sounds are, answer only: " + NO_NAME + "."
    return prompt + "\n\nA name for all of them, in " + language + ":"


def requests():
    out = []
    for s in SENTENCES:
        out.append({"kind": "caption", "sentence": s, "instructions": CAPTION_INSTRUCTIONS, "lead": caption_lead(),
                    "prompt": caption_prompt(s)})
    # The briefs carry no measured sentence: the test builds its briefs from
    # count, names, categories and moods alone.
    for count, names, categories, moods in BRIEFS:
        out.append({"kind": "name", "count": count, "names": names, "categories": categories, "moods": moods,
                    "instructions": NAME_INSTRUCTIONS, "prompt": name_prompt(count, names, categories, moods)})
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("checkpoint")
    parser.add_argument("--out")
    parser.add_argument("--bench", type=int, default=0, help="time generation on this many threads")
    parser.add_argument("--new-tokens", type=int, default=32)
    # The checkpoint's own name, written into the reference (the folder says nothing about it).
    parser.add_argument("--repository", default="HuggingFaceTB/SmolLM2-1.7B-Instruct")
    parser.add_argument("--revision", default="31b70e2e869a7173562077fd711b654946d38674")
    args = parser.parse_args()

    import torch
    from transformers import AutoModelForCausalLM, AutoTokenizer

    # Debian's torch 1.13 cannot import torch.distributed.fsdp on Python 3.11;
    # generate only asks it whether the model is sharded, which it is not.
    import transformers.generation.utils as generation_utils
    generation_utils.is_fsdp_managed_module = lambda module: False

    tokenizer = AutoTokenizer.from_pretrained(args.checkpoint)
    model = AutoModelForCausalLM.from_pretrained(args.checkpoint, torch_dtype=torch.float32)
    model.eval()

    if args.bench:
        torch.set_num_threads(args.bench)
        req = requests()[0]
        chat = [{"role": "system", "content": req["instructions"]}, {"role": "user", "content": req["prompt"]}]
        ids = tokenizer.apply_chat_template(chat, add_generation_prompt=True, return_tensors="pt")
        with torch.inference_mode():
            model.generate(ids, do_sample=False, max_new_tokens=4, min_new_tokens=4)  # warm
            start = time.perf_counter()
            model.generate(ids, do_sample=False, max_new_tokens=1, min_new_tokens=1)
            first = time.perf_counter() - start
            start = time.perf_counter()
            out = model.generate(ids, do_sample=False, max_new_tokens=args.new_tokens, min_new_tokens=args.new_tokens)
            total = time.perf_counter() - start
        made = out.shape[1] - ids.shape[1]
        # Decode speed: the generation less its prefill.
        print(json.dumps({"threads": args.bench, "first_token_s": first, "tokens": made,
                          "tokens_per_s": (made - 1) / (total - first)}))
        return

    cases = []
    for req in requests():
        chat = [{"role": "system", "content": req["instructions"]}, {"role": "user", "content": req["prompt"]}]
        text = tokenizer.apply_chat_template(chat, add_generation_prompt=True, tokenize=False)
        ids = tokenizer.apply_chat_template(chat, add_generation_prompt=True, return_tensors="pt")
        with torch.inference_mode():
            out = model.generate(ids, do_sample=False, max_new_tokens=32, eos_token_id=2, pad_token_id=2)
        generated = out[0, ids.shape[1]:].tolist()
        case = dict(req)
        case["chat"] = text
        case["input_ids"] = ids[0].tolist()
        case["generated_ids"] = generated
        case["generated_text"] = tokenizer.decode(generated, skip_special_tokens=True)
        cases.append(case)
        print(case["generated_text"].replace("\n", " | "), file=sys.stderr)
    reference = {"repository": args.repository, "revision": args.revision,
                 "transformers": __import__("transformers").__version__, "torch": torch.__version__,
                 "dtype": "float32", "cases": cases}
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump(reference, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
