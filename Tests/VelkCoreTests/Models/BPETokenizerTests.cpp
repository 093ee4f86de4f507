/*
 * Checks a byte-level tokenizer that cuts text into pieces with a pattern, turns each byte into a
 * character, joins neighbours by merge rank and looks the results up in a vocabulary. Some tests
 * hand it a vocabulary and merge list in memory; others write vocab.json and merges.txt to a
 * temporary folder and check which contents load and with which error the rest are refused.
 * plainTokenize repeats the merge loop in its simplest form, and results on random tables are
 * compared with it. The in-memory vocabularies start from byteVocab, so the id expected for a lone
 * byte comes from byteID.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <random>

#include "ModelTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/BPETokenizer.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Support/Text/Rx.hpp"

namespace velk::test {
namespace {

using ::testing::ElementsAre;
using Vocab = std::unordered_map<std::string, std::int32_t>;

// Every byte character with id 3 + byte, and the extra symbols after them.
Vocab byteVocab(const std::vector<std::string>& extra = {}) {
    Vocab vocab;
    for (int b = 0; b < 256; ++b) vocab[BPETokenizer::byteCharacter(static_cast<std::uint8_t>(b))] = 3 + b;
    // Byte ids end at 258 (3 + 255), so ids from 300 stay clear of them. An extra that is itself a
    // byte character replaces the byte's id: "K" given as the ninth extra becomes 308 instead of
    // 78.
    std::int32_t next = 300;
    for (const auto& symbol : extra) vocab[symbol] = next++;
    return vocab;
}

// The cast matters where char is signed: byte 0xC3 has to give 198 (3 + 195), not -58.
std::int32_t byteID(char c) { return 3 + static_cast<unsigned char>(c); }

std::vector<std::int32_t> repeated(std::int32_t value, std::size_t count) {
    return std::vector<std::int32_t>(count, value);
}

TEST(BPETokenizerTests, ByteCharactersFollowTheByteLevelTable) {
    EXPECT_EQ(BPETokenizer::byteCharacter('a'), "a");
    // Printable bytes stand for themselves; the others take the characters from U+0100 on, in byte
    // order. Bytes 0 to 32 use up U+0100 to U+0120, so 127 is next with U+0121, and after 127 to
    // 160 comes 173 with U+0143.
    EXPECT_EQ(BPETokenizer::byteCharacter(0), "\u0100");
    EXPECT_EQ(BPETokenizer::byteCharacter(' '), "\u0120");
    EXPECT_EQ(BPETokenizer::byteCharacter(127), "\u0121");
    EXPECT_EQ(BPETokenizer::byteCharacter(173), "\u0143");
    EXPECT_EQ(BPETokenizer::byteCharacter(174), "\u00ae");
    EXPECT_EQ(BPETokenizer::pattern.size(), 74u);
}

TEST(BPETokenizerTests, EncodingPadsAndCutsToTheLength) {
    const BPETokenizer tokenizer(byteVocab(), {});
    auto empty = tokenizer.encode("", 48);
    // An empty text still gets its start id 0 and end id 2. Padding has id 1 and mask 0, so the
    // mask tells it from real tokens.
    std::vector<std::int32_t> ids{0, 2}, mask{1, 1};
    ids.resize(48, 1);
    mask.resize(48, 0);
    EXPECT_EQ(empty.ids, ids);
    EXPECT_EQ(empty.mask, mask);

    // Sixty letters without merges are sixty tokens.
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += static_cast<char>('a' + i % 26);
    ASSERT_EQ(tokenizer.tokenize(sixty).size(), 60u);
    // Length 48 leaves room for 46 letters between start and end: the text is cut and the closing
    // 2 is kept.
    auto cut = tokenizer.encode(sixty, 48);
    ASSERT_EQ(cut.ids.size(), 48u);
    EXPECT_EQ(cut.ids.front(), 0);
    EXPECT_EQ(cut.ids.back(), 2);
    for (std::size_t i = 1; i < 47; ++i) EXPECT_EQ(cut.ids[i], byteID(sixty[i - 1])) << i;
    EXPECT_EQ(cut.mask, repeated(1, 48));

    EXPECT_EQ(tokenizer.encode(sixty, 1), (BPETokenizer::Encoding{{0}, {1}}));
    EXPECT_EQ(tokenizer.encode(sixty, 2), (BPETokenizer::Encoding{{0, 2}, {1, 1}}));
    EXPECT_EQ(tokenizer.encode(sixty, 0), BPETokenizer::Encoding{});
    EXPECT_EQ(tokenizer.encode(sixty, -1), BPETokenizer::Encoding{});
}

TEST(BPETokenizerTests, PiecesMergeByRankAndKeepTheirSpacesAndCase) {
    const std::string g = "\u0120";  // the space's character
    const Vocab vocab = byteVocab({"do", "don", "'t", "ki", "kick", g + "d", g + "dr", g + "drum", "K"});
    // The position in the list is the rank. "kic" and the space's character with "dru" are missing
    // from the vocabulary, yet merging passes through them, since only the final symbols are
    // looked up.
    const BPETokenizer tokenizer(vocab, {"d o", "do n", "' t", "k i", "ki c", "kic k", g + " d", g + "d r",
                                         g + "dr u", g + "dru m"});
    auto id = [&](const std::string& symbol) { return vocab.at(symbol); };
    EXPECT_THAT(tokenizer.tokenize("don't"), ElementsAre(id("don"), id("'t")));
    EXPECT_THAT(tokenizer.tokenize("kick drum"), ElementsAre(id("kick"), id(g + "drum")));
    // Upper case stays: "Kick" does not merge like "kick".
    EXPECT_THAT(tokenizer.tokenize("Kick"), ElementsAre(id("K"), byteID('i'), byteID('c'), byteID('k')));
    // Runs of space: the last space goes with the next word.
    EXPECT_THAT(tokenizer.tokenize("kick  drum"), ElementsAre(id("kick"), byteID(' '), id(g + "drum")));
}

TEST(BPETokenizerTests, SymbolsOutsideTheVocabularyAreLeftOut) {
    Vocab vocab = byteVocab({"ab"});
    vocab.erase("c");
    const BPETokenizer tokenizer(vocab, {"a b", "ab c"});  // "abc" is not in the vocabulary
    // "a b" and then "ab c" join the whole word into one symbol without an id, so nothing comes
    // out; the tokenizer does not fall back to "ab".
    EXPECT_TRUE(tokenizer.tokenize("abc").empty());
    EXPECT_THAT(tokenizer.tokenize("abd"), ElementsAre(vocab.at("ab"), byteID('d')));
    EXPECT_THAT(tokenizer.tokenize("c"), ElementsAre());
}

TEST(BPETokenizerTests, MalformedMergeLinesAreSkippedWithoutShiftingLaterRanks) {
    const Vocab vocab = byteVocab({"ab", "bc", "a b", "b c"});
    // Lines 0 and 1 are not pairs; "b c" (rank 2) must still beat "a b" (rank 3).
    const BPETokenizer tokenizer(vocab, {"a  b", "a b c", "b c", "a b"});
    EXPECT_THAT(tokenizer.tokenize("abc"), ElementsAre(byteID('a'), vocab.at("bc")));
}

TEST(BPETokenizerTests, FilesAreReadWithTheirHeaderLineIgnored) {
    TempDir dir("tokenizer");
    writeFile(dir.path() / "vocab.json", R"({"a": 10, "b": 11, "c": 12, "ab": 13, "bc": 14})");
    writeFile(dir.path() / "merges.txt", "#version: 0.2\nb c\n\na b\n");
    const BPETokenizer tokenizer(dir.path() / "vocab.json", dir.path() / "merges.txt");
    // "b c" comes first in the file, so "abc" becomes "a" (10) and "bc" (14); the blank line
    // between the merges does no harm.
    EXPECT_THAT(tokenizer.tokenize("abc"), ElementsAre(10, 14));
    EXPECT_THAT(tokenizer.tokenize("ab"), ElementsAre(13));
    // A symbol given twice keeps its last id, as a JSON object reads.
    writeFile(dir.path() / "vocab.json", R"({"a": 10, "b": 11, "c": 12, "ab": 13, "ab": 20})");
    EXPECT_THAT(BPETokenizer(dir.path() / "vocab.json", dir.path() / "merges.txt").tokenize("ab"), ElementsAre(20));
}

TEST(BPETokenizerTests, EscapedSymbolsReadAsTheirLiteralSpelling) {
    TempDir dir("tokenizer");
    // "Ġa" (a space and "a") and "é" in its byte characters, spelled out and
    // escaped; quotes, backslashes and the other short escapes among the symbols.
    writeFile(dir.path() / "merges.txt", "\u0120 a\n\u00c3 \u00a9\n");
    const struct {
        const char* vocab;
        std::vector<std::int32_t> ids;
    } cases[] = {
        {"{\"\u0120a\": 7, \"\u00c3\u00a9\": 8}", {7, 8}},
        {R"({"\u0120a": 7, "\u00c3\u00a9": 8})", {7, 8}},
        {R"( { "\u0120a" :7 ,"\u00C3\u00A9":	8 } )", {7, 8}},
        {R"({"\u0120a": 7, "\u00c3\u00a9": 8, "\"\\\/\b\f\n\r\t": 9})", {7, 8}},
        {R"({"\u0120a": 7, "\u00c3\u00a9": 8, "\u0120a": -0})", {0, 8}},
    };
    for (const auto& c : cases) {
        writeFile(dir.path() / "vocab.json", c.vocab);
        const BPETokenizer tokenizer(dir.path() / "vocab.json", dir.path() / "merges.txt");
        EXPECT_EQ(tokenizer.tokenize(" a\u00e9"), c.ids) << c.vocab;
    }
    // Broken escapes, raw control characters, bad numbers and bytes that are
    // not UTF-8 are syntax errors, not vocabularies.
    for (const std::string& vocab : {std::string(R"({"\x": 1})"), std::string(R"({"\u12": 1})"),
                                    std::string(R"({"\ud83e": 1})"), std::string(R"({"\udd41x": 1})"),
                                    std::string("{\"a\tb\": 1}"), std::string(R"({"a": 01})"),
                                    std::string(R"({"a": +1})"), std::string(R"({"a": 1,})"),
                                    std::string(R"({"a": 1} x)"), std::string("{\"\xff\": 1}")}) {
        writeFile(dir.path() / "vocab.json", vocab);
        // Handlers are tried in order, so a ModelLoadError lands in its own handler and is
        // reported as the wrong kind of error. Broken JSON has to arrive as another Error, whose
        // text names the file without its folder.
        try {
            BPETokenizer(dir.path() / "vocab.json", dir.path() / "merges.txt");
            ADD_FAILURE() << vocab;
        } catch (const ModelLoadError&) {
            ADD_FAILURE() << "told as a wrong value: " << vocab;
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "The tokenizer file vocab.json is not valid JSON.") << vocab;
        }
    }
}

TEST(BPETokenizerTests, VocabulariesThatAreNotObjectsOfThirtyTwoBitIntegersAreRefused) {
    TempDir dir("tokenizer");
    writeFile(dir.path() / "merges.txt", "a b\n");
    for (const char* vocab : {"[1, 2]", R"({"a": "1"})", R"({"a": 1.5})", R"({"a": 2147483648})",
                              R"({"a": -2147483649})", R"({"a": 18446744073709551615})", "7",
                              R"({"a": {"b": 1}})", R"({"a": [1]})", R"({"a": null})", R"({"a": true})"}) {
        writeFile(dir.path() / "vocab.json", vocab);
        try {
            BPETokenizer(dir.path() / "vocab.json", dir.path() / "merges.txt");
            ADD_FAILURE() << vocab;
        } catch (const ModelLoadError& error) {
            // These texts are all valid JSON, so the complaint is about the value: a wrong
            // top-level type, a value that is no integer, or one outside the 32-bit range such as
            // 2147483648.
            EXPECT_EQ(error, ModelLoadError::failed("invalid tokenizer vocabulary")) << vocab;
        }
    }
    writeFile(dir.path() / "vocab.json", R"({"a": 2147483647, "b": 0})");
    EXPECT_NO_THROW(BPETokenizer(dir.path() / "vocab.json", dir.path() / "merges.txt"));
    // Unreadable files and broken JSON are errors of their own.
    writeFile(dir.path() / "vocab.json", "{");
    EXPECT_THROW(BPETokenizer(dir.path() / "vocab.json", dir.path() / "merges.txt"), Error);
    // Broken JSON is told as such even after a value of the wrong kind.
    writeFile(dir.path() / "vocab.json", R"({"a": "1", "b": )");
    // The string "1" is met before the text breaks off, so a wrong value must not be reported
    // until the whole file has parsed.
    try {
        BPETokenizer(dir.path() / "vocab.json", dir.path() / "merges.txt");
        ADD_FAILURE() << "broken JSON accepted";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "The tokenizer file vocab.json is not valid JSON.");
    }
    EXPECT_THROW(BPETokenizer(dir.path() / "missing.json", dir.path() / "merges.txt"), Error);
}

// Damaged tokenizer files, a row each: refused with a sentence naming the
// file, or read as the same merges where only the line ends differ.
TEST(BPETokenizerTests, DamagedTokenizerFilesAreRefusedWithTheirReason) {
    TempDir dir("tokenizer");
    const std::string vocab = R"({"a": 10, "b": 11, "c": 12, "ab": 13, "bc": 14})";
    const std::string merges = "#version: 0.2\nb c\na b\n";
    std::string randomBytes;
    std::mt19937 random(7);
    for (int i = 0; i < 4096; ++i) randomBytes += char(random() % 256);
    struct Case {
        const char* what;
        std::string vocab, merges;
        std::string expected;  // empty: loads and tokenizes "abc" as 10, 14
        bool mergesIsLink = false;
        bool vocabIsFifo = false;
    };
    const std::vector<Case> cases{
        {"as written", vocab, merges, ""},
        {"CRLF line ends", vocab, "#version: 0.2\r\nb c\r\n\r\na b\r\n", ""},
        {"negative ids", R"({"a": -1, "b": -2, "c": -3, "ab": -4, "bc": -5})", merges,
         "vocab.json gives \"a\" the negative id -1"},
        {"an id twice", R"({"a": 10, "b": 10, "c": 12, "ab": 13, "bc": 14})", merges,
         "vocab.json gives the id 10 to both \"a\" and \"b\""},
        {"empty merges", vocab, "", "merges.txt holds no merges"},
        {"only the version line", vocab, "#version: 0.2\n", "merges.txt holds no merges"},
        {"random bytes", vocab, randomBytes, "merges.txt is not UTF-8 text"},
        {"one symbol a line", vocab, "#version: 0.2\nbc\n", "merges.txt line 2 is not two symbols split by one space"},
        {"a symbol outside the vocabulary", vocab, "b c\nx\u4e00 b\n",
         "merges.txt line 2 names \"x\u4e00\", which is not in the vocabulary"},
        {"endless merges", vocab, "", "merges.txt is a link, not a regular file", true},
        {"FIFO vocabulary", vocab, merges, "vocab.json is not a regular file", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both names must be free first: mkfifo and create_symlink fail on an existing path, and
        // writing merges.txt while it is still the link from the row before would go to /dev/zero.
        std::filesystem::remove(dir.path() / "vocab.json");
        std::filesystem::remove(dir.path() / "merges.txt");
        if (c.vocabIsFifo) {
            // An ordinary open of a FIFO for reading waits for a writer, and none comes, so a
            // loader that opened it that way would hang the test instead of failing it.
            ASSERT_EQ(::mkfifo((dir.path() / "vocab.json").c_str(), 0600), 0);
        } else {
            writeFile(dir.path() / "vocab.json", c.vocab);
        }
        if (c.mergesIsLink) {
            std::filesystem::create_symlink("/dev/zero", dir.path() / "merges.txt");
        } else {
            writeFile(dir.path() / "merges.txt", c.merges);
        }
        try {
            const BPETokenizer tokenizer(dir.path() / "vocab.json", dir.path() / "merges.txt");
            EXPECT_EQ(c.expected, "");
            EXPECT_THAT(tokenizer.tokenize("abc"), ElementsAre(10, 14));
        } catch (const ModelLoadError& error) {
            EXPECT_EQ(error.value(), c.expected);
        }
    }
}

// The merge loop as plainly stated: find the lowest-ranked adjacent pair,
// join it left to right in one pass, repeat.
std::vector<std::int32_t> plainTokenize(const Vocab& vocab, const std::vector<std::string>& merges,
                                        const std::string& text) {
    std::map<std::pair<std::string, std::string>, std::size_t> ranks;
    for (std::size_t r = 0; r < merges.size(); ++r) {
        const auto space = merges[r].find(' ');
        // A pair listed twice ends up with the rank of its last line, as the assignment overwrites
        // the earlier one. The random tables can hold such repeats, so the tokenizer has to settle
        // them the same way.
        ranks[{merges[r].substr(0, space), merges[r].substr(space + 1)}] = r;
    }
    std::vector<std::int32_t> ids;
    // Pieces come from the tokenizer's own pattern and byte table, so a comparison with this
    // function tests the merging and the lookup, not the splitting.
    Rx(BPETokenizer::pattern).forEachMatch(text, [&](std::string_view piece) {
        std::vector<std::string> word;
        for (char c : piece) word.push_back(BPETokenizer::byteCharacter(static_cast<std::uint8_t>(c)));
        while (word.size() > 1) {
            std::optional<std::pair<std::string, std::string>> best;
            std::size_t bestRank = 0;
            for (std::size_t i = 0; i + 1 < word.size(); ++i) {
                auto found = ranks.find({word[i], word[i + 1]});
                if (found != ranks.end() && (!best || found->second < bestRank)) {
                    best = found->first;
                    bestRank = found->second;
                }
            }
            if (!best) break;
            std::vector<std::string> rewritten;
            for (std::size_t i = 0; i < word.size();) {
                // A joined pair is stepped over as a unit, so joins do not overlap: with "a a",
                // the word "aaa" becomes "aa" and "a" in this pass.
                if (i + 1 < word.size() && word[i] == best->first && word[i + 1] == best->second) {
                    rewritten.push_back(word[i] + word[i + 1]);
                    i += 2;
                } else {
                    rewritten.push_back(word[i++]);
                }
            }
            word = std::move(rewritten);
        }
        for (const auto& symbol : word)
            if (auto found = vocab.find(symbol); found != vocab.end()) ids.push_back(found->second);
    });
    return ids;
}

TEST(BPETokenizerTests, MatchesThePlainMergeLoopOnRandomTables) {
    std::mt19937 random(11);
    const std::string letters = "abc";
    for (int table = 0; table < 40; ++table) {
        // Random merges over three letters, joined symbols merged again, ranks
        // in any order (a join may rank before its parts).
        std::vector<std::string> symbols{"a", "b", "c"};
        std::vector<std::string> merges;
        Vocab vocab = byteVocab();
        for (int m = 0; m < 25; ++m) {
            // Both references point into symbols and may dangle once the push_back below has grown
            // it, so they must not be used after that call.
            const auto& l = symbols[random() % symbols.size()];
            const auto& r = symbols[random() % symbols.size()];
            merges.push_back(l + " " + r);
            // Different pairs can spell the same symbol, such as "a" with "bc" and "ab" with "c",
            // and the first id is kept. The 256 byte entries make the first new id 1256, and each
            // addition raises the next by one.
            if (!vocab.count(l + r)) vocab[l + r] = static_cast<std::int32_t>(1000 + vocab.size());
            symbols.push_back(l + r);
        }
        std::shuffle(merges.begin(), merges.end(), random);
        // Merges can still use "b"; only a "b" left unjoined gives no id.
        if (table % 3 == 0) vocab.erase("b");  // a symbol left out of the vocabulary
        const BPETokenizer tokenizer(vocab, merges);
        for (int t = 0; t < 20; ++t) {
            std::string text;
            const int length = 1 + static_cast<int>(random() % 40);
            for (int i = 0; i < length; ++i) text += random() % 7 == 0 ? ' ' : letters[random() % letters.size()];
            EXPECT_EQ(tokenizer.tokenize(text), plainTokenize(vocab, merges, text)) << text;
        }
    }
}

TEST(BPETokenizerTests, TextsOfAnyScriptSplitIntoWholeCharacters) {
    const BPETokenizer tokenizer(byteVocab(), {});
    // "é", a digit run and an emoji: every UTF-8 byte becomes its own token.
    const std::string text = "caf\u00e9 42 \U0001F941!";
    // Without merges each byte stands alone, so this text gives 14 ids, among them 198 and 172 for
    // "é" and four for the emoji. A byte lost in the splitting would show as a difference.
    std::vector<std::int32_t> bytes;
    for (char c : text) bytes.push_back(byteID(c));
    EXPECT_EQ(tokenizer.tokenize(text), bytes);
}

}  // namespace
}  // namespace velk::test
