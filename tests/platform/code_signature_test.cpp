#include "platform/code_signature.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

TEST(StandInCodeSignature, ValidationAcceptsAndRequirementsNeedText) {
  StandInCodeSignature signatures;
  EXPECT_TRUE(signatures.compiles("anchor apple generic"));
  EXPECT_FALSE(signatures.compiles(""));
  EXPECT_TRUE(signatures.validates("/bin/sh", "anchor apple generic"));
  EXPECT_NE(CodeSignature::shared(), nullptr);
}

}  // namespace
}  // namespace ombrel
