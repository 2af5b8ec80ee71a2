// The example network compiled into ospf-sim (examples/campus.yaml).
#pragma once

namespace sim {

const char* BuiltinExampleYaml();

}  // namespace sim
