// Loads fresh copies of the plug-in for contract tests, under the virtual
// clock unless a test switches it off.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host_standin/loaded_node.h"
#include "runtime/clock.h"

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvek::UseVirtualClock(true);
    orvek::SetVirtualTime(0);
  }
  void TearDown() override { orvek::UseVirtualClock(false); }

  // A loaded copy with no component yet.
  static std::unique_ptr<standin::LoadedNode> Load() {
    std::string error;
    auto node = standin::LoadedNode::Load(OSPF_PLUGIN_PATH, &error);
    EXPECT_NE(node, nullptr) << error;
    return node;
  }

  // A copy brought up in the host's order as node appName#appId.
  static std::unique_ptr<standin::LoadedNode> Up(const std::string& appName,
                                                 const std::string& appId = "1") {
    std::string error;
    auto node = standin::LoadedNode::Create(OSPF_PLUGIN_PATH,
                                            standin::NodeSetup::Named(appName, appId), &error);
    EXPECT_NE(node, nullptr) << error;
    return node;
  }
};
