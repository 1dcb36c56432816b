// Where the conversion's per-kind policy comes from: one row per kind, the
// kind's column before the policy-only list, a variant's row before its kind's.
#include <gtest/gtest.h>

#include <set>

#include "converter/backends/BackendTable.h"

using namespace trelvix;

namespace {

// All fifteen kinds; the coverage test needs each of them to appear exactly once.
const BackendKind kAllKinds[] = {kKindHK, kKindHE, kKindGV, kKindHB, kKindJP, kKindTK, kKindTE, kKindYH,
                                 kKindTM, kKindLM, kKindQZ, kKindNH, kKindJV, kKindDH, kKindHS};

}  // namespace

// A multiset makes a duplicate row show up as a count of 2, and the size check catches rows for
// kinds that are not in kAllKinds.
TEST(KindPolicy, EveryKindHasExactlyOneRow) {
  std::multiset<BackendKind> rows;
  for (const BackendColumn* column : DefaultBackendTable()) rows.insert(column->kind);
  // A policy-only column carries a policy but no library, so its library must be null.
  for (const BackendColumn* column : PolicyOnlyColumns()) {
    rows.insert(column->kind);
    EXPECT_EQ(column->library, nullptr) << BackendCodeText(column->kind);
  }
  for (BackendKind kind : kAllKinds) EXPECT_EQ(rows.count(kind), 1u) << BackendCodeText(kind);
  EXPECT_EQ(rows.size(), std::size(kAllKinds));
}

// When PolicyFor is given a column for the kind, that column's policy wins, and fields it leaves
// unset stay false.
TEST(KindPolicy, TheKindsColumnComesBeforeThePolicyOnlyRow) {
  // A column of its own for HK, as a maker's column file will add it.
  const BackendColumn own{.kind = kKindHK, .library = "PlayCtrl.dll", .policy = {.fastAfterPlay = true}};
  const BackendColumn* columns[] = {&own};
  // The third argument 0 means no variant.
  const KindPolicy fromColumn = PolicyFor(columns, kKindHK, 0);
  EXPECT_TRUE(fromColumn.fastAfterPlay);
  EXPECT_FALSE(fromColumn.type3IsYV12);
  // The default table's own HK column.
  EXPECT_TRUE(PolicyFor(DefaultBackendTable(), kKindHK, 0).type3IsYV12);
  EXPECT_TRUE(PolicyFor(DefaultBackendTable(), kKindQZ, 0).waitForIndex);
}

// The variants T7, T6 and T9 each get their own row's policy in place of TK's; variant 0 falls
// back to TK's row.
TEST(KindPolicy, AVariantRowReplacesItsKindsPolicy) {
  const BackendTable table = DefaultBackendTable();
  EXPECT_TRUE(PolicyFor(table, kKindTK, kVariantT7).makerConverter);
  EXPECT_FALSE(PolicyFor(table, kKindTK, kVariantT7).fastAfterPlay);
  EXPECT_TRUE(PolicyFor(table, kKindTK, kVariantT6).sideAudioReader);
  EXPECT_EQ(PolicyFor(table, kKindTK, kVariantT9).soundBeforePlay, SoundSwitch::PlaySound);
  const KindPolicy other = PolicyFor(table, kKindTK, 0);
  EXPECT_FALSE(other.makerConverter || other.sideAudioReader);
  EXPECT_TRUE(other.fastAfterPlay);
}

TEST(KindPolicy, OnlyTheInHouseLibrarysEndMessageCarriesADamageReport) {
  for (BackendKind kind : kAllKinds)
    EXPECT_EQ(PolicyFor(DefaultBackendTable(), kind, 0).endMessageReportsDamage, kind == kKindQZ) << BackendCodeText(kind);
}

// Kind 0 matches no row, so every flag in the returned policy is false.
TEST(KindPolicy, AnUnknownKindGetsTheDefault) {
  const KindPolicy none = PolicyFor(DefaultBackendTable(), 0, 0);
  EXPECT_FALSE(none.indexCallback || none.waitForIndex || none.makerConverter || none.sideAudioReader ||
               none.fastAfterPlay || none.releaseAtNextStart);
}
