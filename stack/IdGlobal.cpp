/*
 * Turns UTF-16 text into bytes: the single-byte encodings map each code unit alone, replacing any
 * beyond their range with '?', while UTF-8 first joins surrogate pairs into code points and then
 * writes each in one to four bytes.
 */
#include "IdGlobal.h"

namespace {

// The lead byte's high bits give the sequence length; ToBytes never passes more than 0x10FFFF.
// Example: U+00E9 is below 0x800, so it becomes 0xC3 0xA9.
void AppendUtf8(TIdBytes& VBytes, char32_t ACode) {
  if (ACode < 0x80) {
    VBytes.push_back(static_cast<std::uint8_t>(ACode));
  } else if (ACode < 0x800) {
    VBytes.push_back(static_cast<std::uint8_t>(0xC0 | ACode >> 6));
    VBytes.push_back(static_cast<std::uint8_t>(0x80 | (ACode & 0x3F)));
  } else if (ACode < 0x10000) {
    VBytes.push_back(static_cast<std::uint8_t>(0xE0 | ACode >> 12));
    VBytes.push_back(static_cast<std::uint8_t>(0x80 | (ACode >> 6 & 0x3F)));
    VBytes.push_back(static_cast<std::uint8_t>(0x80 | (ACode & 0x3F)));
  } else {
    VBytes.push_back(static_cast<std::uint8_t>(0xF0 | ACode >> 18));
    VBytes.push_back(static_cast<std::uint8_t>(0x80 | (ACode >> 12 & 0x3F)));
    VBytes.push_back(static_cast<std::uint8_t>(0x80 | (ACode >> 6 & 0x3F)));
    VBytes.push_back(static_cast<std::uint8_t>(0x80 | (ACode & 0x3F)));
  }
}

}  // namespace

TIdBytes ToBytes(std::u16string_view AText, TIdTextEncoding AEncoding) {
  TIdBytes bytes;
  // The reservation is exact for the single-byte encodings and a lower bound for UTF-8.
  bytes.reserve(AText.size());
  if (AEncoding != TIdTextEncoding::UTF8) {
    const char16_t highest = AEncoding == TIdTextEncoding::ASCII ? 0x7F : 0xFF;
    for (const char16_t unit : AText) {
      bytes.push_back(unit <= highest ? static_cast<std::uint8_t>(unit) : std::uint8_t{'?'});
    }
    return bytes;
  }
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const char16_t unit = AText[i];
    char32_t code = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 &&
        AText[i + 1] <= 0xDFFF) {
      // A high surrogate followed by a low one becomes one code point, and ++i consumes the low
      // unit. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((unit - 0xD800) << 10) + (AText[++i] - 0xDC00);
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      code = 0xFFFD;
    }
    AppendUtf8(bytes, code);
  }
  return bytes;
}
