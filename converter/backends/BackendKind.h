#pragma once
// Back-end kinds and variants: 16-bit codes of two ASCII letters, the first
// letter in the high byte ("HK" is 0x484B). The kind names the back end that
// reads a recording; the variant picks a library file or mode within it.
#include <cstdint>
#include <string>

namespace trelvix {

using BackendKind = uint16_t;
using BackendVariant = uint16_t;

constexpr uint16_t TwoLetterCode(const char (&s)[3]) {
  return uint16_t((uint8_t(s[0]) << 8) | uint8_t(s[1]));
}

// Playback libraries.
inline constexpr BackendKind kKindHK = TwoLetterCode("HK");
inline constexpr BackendKind kKindHE = TwoLetterCode("HE");
inline constexpr BackendKind kKindGV = TwoLetterCode("GV");
inline constexpr BackendKind kKindHB = TwoLetterCode("HB");
inline constexpr BackendKind kKindJP = TwoLetterCode("JP");
inline constexpr BackendKind kKindTK = TwoLetterCode("TK");
inline constexpr BackendKind kKindTE = TwoLetterCode("TE");
inline constexpr BackendKind kKindYH = TwoLetterCode("YH");
inline constexpr BackendKind kKindTM = TwoLetterCode("TM");
inline constexpr BackendKind kKindLM = TwoLetterCode("LM");
inline constexpr BackendKind kKindQZ = TwoLetterCode("QZ");
inline constexpr BackendKind kKindNH = TwoLetterCode("NH");
inline constexpr BackendKind kKindJV = TwoLetterCode("JV");
// Stream back ends of the converter.
inline constexpr BackendKind kKindDH = TwoLetterCode("DH");
inline constexpr BackendKind kKindHS = TwoLetterCode("HS");

// Variants set by source recognition, by kind.
inline constexpr BackendVariant kVariantHM = TwoLetterCode("HM");  // HK
inline constexpr BackendVariant kVariantHN = TwoLetterCode("HN");  // HK
inline constexpr BackendVariant kVariantHC = TwoLetterCode("HC");  // HK
inline constexpr BackendVariant kVariantH4 = TwoLetterCode("H4");  // HE
inline constexpr BackendVariant kVariantCF = TwoLetterCode("CF");  // HE
inline constexpr BackendVariant kVariantG6 = TwoLetterCode("G6");  // GV
inline constexpr BackendVariant kVariantGX = TwoLetterCode("GX");  // GV
inline constexpr BackendVariant kVariantHB = TwoLetterCode("HB");  // HB
inline constexpr BackendVariant kVariant7K = TwoLetterCode("7K");  // HB
inline constexpr BackendVariant kVariantOH = TwoLetterCode("OH");  // HS
inline constexpr BackendVariant kVariantTH = TwoLetterCode("TH");  // HS
inline constexpr BackendVariant kVariantNH = TwoLetterCode("NH");  // NH
inline constexpr BackendVariant kVariantST = TwoLetterCode("ST");  // DH
inline constexpr BackendVariant kVariantAT = TwoLetterCode("AT");  // DH
inline constexpr BackendVariant kVariantSH = TwoLetterCode("SH");  // DH
inline constexpr BackendVariant kVariantT6 = TwoLetterCode("T6");  // TK
inline constexpr BackendVariant kVariantT7 = TwoLetterCode("T7");  // TK
inline constexpr BackendVariant kVariantT9 = TwoLetterCode("T9");  // TK
inline constexpr BackendVariant kVariantTE = TwoLetterCode("TE");  // TE
inline constexpr BackendVariant kVariant81 = TwoLetterCode("81");  // YH
inline constexpr BackendVariant kVariantM4 = TwoLetterCode("M4");  // TM
inline constexpr BackendVariant kVariantJ4 = TwoLetterCode("J4");  // JP, QZ
inline constexpr BackendVariant kVariantJ7 = TwoLetterCode("J7");  // JP
inline constexpr BackendVariant kVariantLM = TwoLetterCode("LM");  // LM
inline constexpr BackendVariant kVariantV8 = TwoLetterCode("V8");  // JV
inline constexpr BackendVariant kVariantTY = TwoLetterCode("TY");  // QZ

// "HK" for 0x484B; a code that is not two printable letters as "0x...." hex.
inline std::string BackendCodeText(uint16_t code) {
  const char hi = char(code >> 8), lo = char(code & 0xFF);
  auto printable = [](char c) { return c > 0x20 && c < 0x7F; };
  if (printable(hi) && printable(lo)) return std::string{hi, lo};
  static const char digits[] = "0123456789ABCDEF";
  return std::string{'0', 'x', digits[code >> 12], digits[(code >> 8) & 15], digits[(code >> 4) & 15],
                     digits[code & 15]};
}

}  // namespace trelvix
