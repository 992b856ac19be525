/*
 * Pins how an offset becomes a container kind: at the head, -1 means a bare stream and 0 a program
 * stream, while a first header at 0 means a bare stream.
 */
#include "core/container/Container.h"

#include <gtest/gtest.h>

namespace quadrel {
namespace {

TEST(ContainerKind, RulesOfTheAnalysisAndTheConversion) {
  EXPECT_EQ(ContainerKindOfHead(-1), ContainerKind::kBareStream);
  EXPECT_EQ(ContainerKindOfHead(0), ContainerKind::kProgramStream);
  EXPECT_EQ(ContainerKindOfFirstHeader(0), ContainerKind::kBareStream);
  EXPECT_EQ(ContainerKindOfFirstHeader(14), ContainerKind::kProgramStream);
  EXPECT_STREQ(ContainerKindName(ContainerKind::kBareStream), "ES");
  EXPECT_STREQ(ContainerKindName(ContainerKind::kProgramStream), "PS");
}

}  // namespace
}  // namespace quadrel
