// Clip paths and file names built from the service's free text.
#include "tarnwick/cutting/naming.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// One row of input and expected file name; both tables below use it, so a new case needs a row and
// no new test body.
struct NameCase {
  std::string name;
  // 64 bits wide, because one long-name row passes 18446744073709551615, the largest value, to get
  // the longest number prefix.
  std::uint64_t k;
  std::string batter;
  // An absent pitch is written as "NA" straight after the batter, as in "5_WendtNA_Ball_x.mp4".
  std::optional<std::uint32_t> pitch;
  // An absent result leaves its part empty but keeps both underscores, as does a result of
  // punctuation alone: "5_Wendt1__x.mp4".
  std::optional<std::string> result;
  std::string play_id;
  std::string expected;
};

std::vector<NameCase> name_cases() {
  using namespace std::string_literals;
  // Batter and result go through stricter rules than the play id. "Foul (Bunt)" collapses to
  // "Foul-Bunt", while the play id keeps its spaces and non-ASCII letters and gets one dash per
  // replaced character, so "b\r\x7f" ends as "b--". The NUL row needs the s suffix, since a plain
  // literal would end at the NUL. The malformed row splits its literal after \xc3 because the hex
  // escape would otherwise take in the "d" that follows.
  return {
      {"accented_last_word", 0, "Rúben Ostávio", 2, "Called Strike", "a1b2-c3", "0_Ostavio2_Called-Strike_a1b2-c3.mp4"},
      {"suffix_is_the_last_word", 5, "Dale Wendt Jr.", 1, "Ball", "x", "5_Jr1_Ball_x.mp4"},
      {"folded_capital_is_lower_case", 1, "Ícaro", 3, "Ball", "x", "1_icaro3_Ball_x.mp4"},
      {"apostrophe_removed", 2, "Kel O'Varra", 4, "Ball", "x", "2_OVarra4_Ball_x.mp4"},
      {"unlisted_letter_dropped", 3, "Tomas Ševrin", 1, "Ball", "x", "3_evrin1_Ball_x.mp4"},
      {"empty_batter", 4, "", 7, "Ball", "x", "4_7_Ball_x.mp4"},
      {"white_space_only_batter", 4, " \t\u3000", 7, "Ball", "x", "4_7_Ball_x.mp4"},
      {"unicode_white_space_splits", 0, "Ana\u00a0María\u2003Öz\u205f", 1, "Ball", "x", "0_oz1_Ball_x.mp4"},
      {"non_space_separator_is_not_white_space", 0, "Ana\u200bCruz", 1, "Ball", "x", "0_AnaCruz1_Ball_x.mp4"},
      {"pitch_absent", 5, "Dale Wendt", std::nullopt, "Ball", "x", "5_WendtNA_Ball_x.mp4"},
      {"result_absent", 5, "Dale Wendt", 1, std::nullopt, "x", "5_Wendt1__x.mp4"},
      {"result_with_brackets", 6, "Wendt", 2, "Foul (Bunt)", "x", "6_Wendt2_Foul-Bunt_x.mp4"},
      {"result_only_punctuation", 6, "Wendt", 2, "?!.", "x", "6_Wendt2__x.mp4"},
      {"result_accents_are_separators", 6, "Wendt", 2, "Strike Élan", "x", "6_Wendt2_Strike-lan_x.mp4"},
      {"play_reserved_characters", 7, "Wendt", 2, "Ball", "a/b:c d\\e*f?g\"h<i>j|k",
       "7_Wendt2_Ball_a-b-c d-e-f-g-h-i-j-k.mp4"},
      {"play_keeps_non_ascii", 7, "Wendt", 2, "Ball", "jeu-é", "7_Wendt2_Ball_jeu-é.mp4"},
      {"play_nul", 8, "Wendt", 2, "Ball", "ab\0cd"s, "8_Wendt2_Ball_ab-cd.mp4"},
      {"play_line_breaks", 8, "Wendt", 2, "Ball", "a\nb\r\x7f", "8_Wendt2_Ball_a-b--.mp4"},
      {"malformed_utf8", 9, "Dale Wen\xff\xc3" "dt\xe2\x82", 2, "Ca\x80lled", "p", "9_Wendt2_Ca-lled_p.mp4"},
  };
}

TEST(ClipFileName, Table) {
  for (const NameCase& c : name_cases()) {
    // Names the row in a failure message, since all rows share the same assertion.
    SCOPED_TRACE(c.name);
    ApiClip clip;
    clip.batter_name = c.batter;
    clip.pitch_number = c.pitch;
    clip.pitch_result = c.result;
    clip.play_id = c.play_id;
    EXPECT_EQ(clip_file_name(c.k, clip), c.expected);
  }
}

// Counts pieces, not bytes: 75 times "€" is 225 bytes in UTF-8. Zero times gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Names longer than a file system allows are cut in the batter, result and play
// parts; with the ".partial.mp4" temporary form they must still fit 255 bytes.
std::vector<NameCase> long_name_cases() {
  // The names may take 247 bytes, which leaves 8 for ".partial". "12_Wendt3_Ball_" and ".mp4" use
  // 19, so the play part gets 228. Cuts fall between whole characters: "x" and 75 euro signs make
  // 226 bytes, and a 76th would make 229. When all three parts are long, the 237 bytes left after
  // the fixed text are split into 79 each.
  const std::string play_5000 = repeat("play-", 1000);
  return {
      {"exactly_the_longest_name_stays", 12, "Dale Wendt", 3, "Ball", repeat("p", 228),
       "12_Wendt3_Ball_" + repeat("p", 228) + ".mp4"},
      {"one_byte_over_cuts_the_play_part", 12, "Dale Wendt", 3, "Ball", repeat("p", 229),
       "12_Wendt3_Ball_" + repeat("p", 228) + ".mp4"},
      {"three_byte_characters_at_the_cut", 12, "Dale Wendt", 3, "Ball", "x" + repeat("€", 100),
       "12_Wendt3_Ball_x" + repeat("€", 75) + ".mp4"},
      {"four_byte_characters_at_the_cut", 12, "Dale Wendt", 3, "Ball", "xy" + repeat("😀", 60),
       "12_Wendt3_Ball_xy" + repeat("😀", 56) + ".mp4"},
      {"play_id_of_5000_characters_widest_number_and_pitch", 18446744073709551615u, "Dale Wendt",
       4294967295u, "Ball", play_5000,
       "18446744073709551615_Wendt4294967295_Ball_" + play_5000.substr(0, 201) + ".mp4"},
      {"batter_of_140000_characters", 12, "Dale " + repeat("A", 140'000), 3, "Ball", "a1b2",
       "12_" + repeat("A", 229) + "3_Ball_a1b2.mp4"},
      {"three_long_parts_share_alike", 12, repeat("B", 300), 3, repeat("Swinging Strike ", 30), repeat("p", 300),
       "12_" + repeat("B", 79) + "3_" + repeat("Swinging-Strike-", 4) + "Swinging-Strike_" + repeat("p", 79) +
           ".mp4"},
  };
}

TEST(ClipFileName, LongPartsAreCutToFitWithTheTemporaryForm) {
  for (const NameCase& c : long_name_cases()) {
    SCOPED_TRACE(c.name);
    ApiClip clip;
    clip.batter_name = c.batter;
    clip.pitch_number = c.pitch;
    clip.pitch_result = c.result;
    clip.play_id = c.play_id;
    const std::string name = clip_file_name(c.k, clip);
    EXPECT_EQ(name, c.expected);
    // Checked apart from the exact name, so a wrong expected value in a row cannot hide a name
    // that is too long.
    EXPECT_LE(name.size() + std::string_view(".partial").size(), 255u);
  }
}

TEST(ConcatListName, NamedAfterThePositionAloneOnlyWhenThePlayPartDoesNotFit) {
  EXPECT_EQ(concat_list_name(3, "a1b2"), "concat_list_3_a1b2.txt");
  // Reserved characters become dashes here just as in the clip's own name.
  EXPECT_EQ(concat_list_name(3, "x/y:z"), "concat_list_3_x-y-z.txt");
  // "concat_list_3_" and ".txt" leave 237 bytes for the play part.
  EXPECT_EQ(concat_list_name(3, repeat("p", 237)), "concat_list_3_" + repeat("p", 237) + ".txt");
  // One byte over the limit drops the whole play part instead of cutting it; the position still
  // tells the lists apart.
  EXPECT_EQ(concat_list_name(3, repeat("p", 238)), "concat_list_3.txt");
  EXPECT_EQ(concat_list_name(41, repeat("play-", 1000)), "concat_list_41.txt");
}

TEST(ClipOutputPath, InningFolderUnderTheOutput) {
  ApiClip clip;
  clip.inning = 3;
  clip.batter_name = "Rúben Ostávio";
  clip.pitch_number = 2;
  clip.pitch_result = "Called Strike";
  clip.play_id = "a1b2-c3";
  EXPECT_EQ(clip_output_path("/clips/game", clip, 0),
            std::filesystem::path("/clips/game/inning_3/0_Ostavio2_Called-Strike_a1b2-c3.mp4"));
  clip.inning = 10;
  // The inning is written without padding, and a relative output folder stays relative.
  EXPECT_EQ(clip_output_path("out", clip, 12).parent_path(), std::filesystem::path("out/inning_10"));
}

TEST(FoldAccents, EveryListedRangeAndItsNeighbours) {
  // Accented capitals fold to lower case, and "ß" gives a single "s".
  EXPECT_EQ(fold_accents("ÀÅàåĀą ÇçĆČ ÈËèëĒĚẼẽ ÌÏìïĨįı ÑñŃńŇň ÒÖØòöøŌő ß ÙÜùüŨų ÝýÿŶŸ"),
            "aaaaaa cccc eeeeeeee iiiiiii nnnnnn oooooooo s uuuuuu yyyyy");
  // Unlisted letters are dropped, not passed through, so a whole run of them leaves nothing.
  EXPECT_EQ(fold_accents("ÆÐÞĎđĜħİĲłŅņŉŋŒŧŴŵ×÷Ĭ"), "i");  // only Ĭ (U+012C) is listed
  // ASCII passes unchanged, capitals and the DEL control character included.
  EXPECT_EQ(fold_accents("Ab-1 ~\x7f"), "Ab-1 ~\x7f");
  EXPECT_EQ(fold_accents("日本 😀x"), " x");
}

TEST(SanitizePart, RunsBecomeOneDashAndEndsAreTrimmed) {
  EXPECT_EQ(sanitize_part("--Called  Strike--"), "Called-Strike");
  EXPECT_EQ(sanitize_part("a-b"), "a-b");
  // Spaces, dashes and the non-ASCII letter form one run, so a single dash replaces them all.
  EXPECT_EQ(sanitize_part("a - é - b"), "a-b");
  EXPECT_EQ(sanitize_part(""), "");
  EXPECT_EQ(sanitize_part("()"), "");
}

}  // namespace
}  // namespace tarnwick
