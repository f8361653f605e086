// The base of the test fixtures that work on one context: a full context with the default scene for
// each test, the output printed while a call runs, and a count of the nodes alive.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "common/nptest.h"
#include "core/npdata.h"

class NPcontextTest : public ::testing::Test {
 protected:
  NPdata* d = nullptr;
  void SetUp() override { d = npTestContext(); }
  void TearDown() override { npTestContextFree(d); }

  // Output printed and posted while fn runs.
  template <class F>
  std::string Log(F fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
  }
  // Nodes in the id table, the fixed scene included.
  int LiveNodes() {
    int n = 0;
    for (int i = 0; i <= d->node.max_id; i++) n += d->node.id[i] != nullptr;
    return n;
  }
};
