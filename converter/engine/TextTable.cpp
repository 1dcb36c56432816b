#include "converter/engine/TextTable.h"

#include <nettle/des.h>

#include "converter/engine/TextTableKey.h"

namespace trelvix {
namespace {

struct EncipheredText {
  size_t length;       // of the plain text
  const char* blocks;  // length rounded up to whole DES blocks
};

constexpr EncipheredText kTexts[kTextCount] = {
#include "TextTableData.inc"
};

const des_ctx& Key() {
  static const des_ctx key = [] {
    des_ctx k;
    uint8_t bytes[DES_KEY_SIZE];
    des_fix_parity(DES_KEY_SIZE, bytes, kTextTableKey);
    des_set_key(&k, bytes);
    return k;
  }();
  return key;
}

}  // namespace

const char* LoadText(int number) {
  static char buffer[kTextBufferSize];
  if (number < 0 || number >= kTextCount) return nullptr;
  const EncipheredText& text = kTexts[number];  // at most kLongestText long, checked when it was built
  const size_t bytes = (text.length + DES_BLOCK_SIZE - 1) / DES_BLOCK_SIZE * DES_BLOCK_SIZE;
  des_decrypt(&Key(), bytes, reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<const uint8_t*>(text.blocks));
  buffer[text.length] = '\0';
  return buffer;
}

}  // namespace trelvix
